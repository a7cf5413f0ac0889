/*
 * Replaces a file in one step by writing a temporary beside it and renaming that over the target.
 * The temporary's name carries the writer's process id, which lets a later write tell an abandoned
 * file from one in progress. Each write therefore sweeps the target's leftovers first, then
 * creates, writes, optionally flushes, closes and renames. The file-system calls of the write go
 * through FileCalls, while the sweep uses std::filesystem directly.
 */
#include "platform/fs.hpp"

#include <atomic>
#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "platform/proc.hpp"
#include "platform/process_age.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryMark = ".tmp-";

std::optional<std::uint64_t> read_decimal(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: empty text, "12x", a sign or a number too big for 64 bits gives
  // nothing.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint32_t> temporary_file_writer(std::string_view file_name, std::string_view target_name) {
  // The last mark counts, since the target's own name may contain one: "a.tmp-1-2.tmp-77-0" is
  // process 77's temporary for "a.tmp-1-2".
  const auto mark = file_name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  if (!target_name.empty() && file_name.substr(0, mark) != target_name) return std::nullopt;
  std::string_view rest = file_name.substr(mark + kTemporaryMark.size());
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto pid = read_decimal(rest.substr(0, dash));
  auto count = read_decimal(rest.substr(dash + 1));
  // An id above 32 bits would be cut by the cast below and could match an unrelated process.
  if (!pid || !count || *pid == 0 || *pid > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*pid);
}

void remove_stale_temporaries(const fs::path& folder, std::string_view target_name) {
  const std::uint32_t self = current_process_id();
  std::optional<fs::file_time_type> self_started;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const auto name = it->path().filename().string();
    const auto writer = temporary_file_writer(name, target_name);
    if (!writer) continue;
    std::error_code file_ec;
    if (!it->is_regular_file(file_ec)) continue;
    if (*writer == self) {
      // An earlier process had this id (ids are reused, often in containers):
      // only what was written before this process began is its leftover.
      if (!self_started) {
        // Worked out at the first file that needs it. While the age is unknown, files bearing our
        // own id stay.
        auto age = process_age();
        if (!age) continue;
        // With the clock at 1000 s and an age of 30 s the start is 970: a file written at 960
        // goes, one from 980 stays, as another thread may still be writing it.
        self_started = fs::file_time_type::clock::now() -
                       std::chrono::duration_cast<fs::file_time_type::duration>(*age);
      }
      auto written = it->last_write_time(file_ec);
      if (file_ec || written >= *self_started) continue;
    } else if (process_running(*writer)) {
      continue;
    }
    fs::remove(it->path(), file_ec);
  }
}

std::expected<void, std::string> write_file_atomic(const fs::path& target, std::string_view bytes,
                                                   Durability durability, FileCalls& files) {
  // Shared by all threads, so two writes of one target at the same time get different temporaries.
  static std::atomic<std::uint64_t> counter{0};
  remove_stale_temporaries(target.parent_path(), target.filename().string());
  auto tmp = target;
  // Added to the file name, not as a new path part: "save.json" becomes "save.json.tmp-77-0" in
  // the same folder, because a rename can't cross file systems.
  tmp += fmt::format("{}{}-{}", kTemporaryMark, current_process_id(), counter.fetch_add(1));

  auto failed = [&](std::error_code ec) -> std::expected<void, std::string> {
    return std::unexpected(fmt::format("{}: {}", tmp.string(), ec.message()));
  };
  // Exclusive creation failed: nothing of ours is there to delete.
  auto file = files.create_new(tmp);
  if (!file) return failed(file.error());

  auto abandon = [&](std::error_code ec) {
    files.remove(tmp);
    return failed(ec);
  };
  std::error_code ec = files.write_all(*file, bytes);
  // Skipped after a failed write, so the first error is the one reported.
  if (!ec && durability == Durability::kFlushed) ec = files.flush(*file);
  if (ec) {
    files.close(*file);
    return abandon(ec);
  }
  // Closing can still report a lost write, so it comes before the rename. The handle is gone even
  // on failure and isn't closed again.
  if (ec = files.close(*file); ec) return abandon(ec);
  if (ec = files.replace(tmp, target); ec) return abandon(ec);
  return {};
}

}  // namespace platform
