#pragma once
// The real file system with one step of an atomic write made to fail, for
// tests of what a failed write leaves behind.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/fs.hpp"

namespace platform::testing {

class FaultyFiles final : public FileCalls {
 public:
  enum class Step { kCreate, kWrite, kFlush, kClose, kReplace };

  // Fails `step` of every write whose temporary file passes `matches`.
  explicit FaultyFiles(Step step, std::function<bool(const std::filesystem::path& temporary)> matches =
                                      [](const std::filesystem::path&) { return true; })
      : step_(step), matches_(std::move(matches)) {}

  int failures() const { return failures_; }

  std::expected<Handle, std::error_code> create_new(const std::filesystem::path& path) override {
    if (fails(Step::kCreate, path)) return std::unexpected(error());
    auto file = real().create_new(path);
    if (file) open_[*file] = path;
    return file;
  }
  std::error_code write_all(Handle file, std::string_view bytes) override {
    // Half of it lands, as when the disk fills up.
    if (fails(Step::kWrite, open_[file])) {
      (void)real().write_all(file, bytes.substr(0, bytes.size() / 2));
      return error();
    }
    return real().write_all(file, bytes);
  }
  std::error_code flush(Handle file) override {
    if (fails(Step::kFlush, open_[file])) return error();
    return real().flush(file);
  }
  std::error_code close(Handle file) override {
    auto path = open_[file];
    open_.erase(file);
    auto closed = real().close(file);
    if (fails(Step::kClose, path)) return error();
    return closed;
  }
  std::error_code replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (fails(Step::kReplace, from)) return error();
    return real().replace(from, to);
  }
  std::error_code remove(const std::filesystem::path& path) override { return real().remove(path); }

 private:
  static FileCalls& real() { return system_files(); }
  static std::error_code error() { return {EIO, std::system_category()}; }
  bool fails(Step step, const std::filesystem::path& path) {
    if (step != step_ || !matches_(path)) return false;
    ++failures_;
    return true;
  }

  Step step_;
  std::function<bool(const std::filesystem::path&)> matches_;
  std::map<Handle, std::filesystem::path> open_;
  int failures_ = 0;
};

}  // namespace platform::testing
