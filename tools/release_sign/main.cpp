// tarnwick-release-sign: makes a release signing key pair and signs release
// payloads in the form the release manifest carries.
//
//   tarnwick-release-sign keygen SECRET_FILE PUBLIC_FILE [KEY_SOURCE]
//       a new key pair: the secret key file (mode 600), the public key in the
//       updater's setting form, and optionally a C++ source that builds the
//       public key into a program (update/builtin_key.hpp)
//   tarnwick-release-sign sign SECRET_FILE FILE [--prehash] [--comment TEXT]
//       prints the manifest's "signature" text for FILE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "release_sign/release_sign.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: tarnwick-release-sign keygen SECRET_FILE PUBLIC_FILE [KEY_SOURCE]\n"
    "       tarnwick-release-sign sign SECRET_FILE FILE [--prehash] [--comment TEXT]\n";

bool read_whole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return static_cast<bool>(in) || in.eof();
}

bool write_whole(const std::string& path, std::string_view text, std::filesystem::perms perms) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::filesystem::permissions(path, perms, ec);
    out << text;
    if (!out) return false;
  }
  return true;
}

int keygen(const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) {
    std::cerr << kUsage;
    return 2;
  }
  const auto keys = release_sign::make_key_pair();
  using std::filesystem::perms;
  if (!write_whole(args[0], release_sign::secret_key_file(keys), perms::owner_read | perms::owner_write)) {
    std::cerr << "tarnwick-release-sign: can't write " << args[0] << "\n";
    return 1;
  }
  const std::string setting = release_sign::public_key_setting(keys);
  const auto shared = perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
  bool ok = write_whole(args[1], setting + "\n", shared);
  if (ok && args.size() == 3)
    ok = write_whole(args[2],
                     fmt::format("// Made by tarnwick-release-sign keygen; a key for tests only.\n"
                                 "#include \"update/builtin_key.hpp\"\n\n"
                                 "std::string_view tarnwick::update::builtin_public_key() {{ return \"{}\"; }}\n",
                                 setting),
                     shared);
  if (!ok) {
    std::cerr << "tarnwick-release-sign: can't write the public key\n";
    return 1;
  }
  return 0;
}

int sign(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::cerr << kUsage;
    return 2;
  }
  bool prehash = false;
  std::string comment;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--prehash") {
      prehash = true;
    } else if (args[i] == "--comment" && i + 1 < args.size()) {
      comment = args[++i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  std::string secret, payload;
  if (!read_whole(args[0], secret) || !read_whole(args[1], payload)) {
    std::cerr << "tarnwick-release-sign: can't read the key or the file\n";
    return 1;
  }
  auto keys = release_sign::read_secret_key_file(secret);
  if (!keys) {
    std::cerr << "tarnwick-release-sign: " << keys.error() << "\n";
    return 1;
  }
  if (comment.empty())
    comment = fmt::format("file:{}", std::filesystem::path(args[1]).filename().string());
  std::cout << release_sign::base64(release_sign::signature_file(*keys, payload, comment, prehash)) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "keygen") return keygen(args);
  if (command == "sign") return sign(args);
  std::cerr << kUsage;
  return 2;
}
