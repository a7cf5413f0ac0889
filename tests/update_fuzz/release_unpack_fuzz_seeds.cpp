// Seeds of the release unpacking fuzz target: tar archives written byte by
// byte, a good release and the ways an archive tries to reach outside.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kBlock = 512;

// Overwrites in place, so the header keeps its 512 bytes as long as at plus the text's length
// stays within them.
void put(std::string& header, std::size_t at, std::string_view text) { header.replace(at, text.size(), text); }

void put_octal(std::string& header, std::size_t at, std::size_t width, unsigned long long value) {
  // Writes width - 1 zero-padded digits and leaves the field's last byte as it was: 0644 in width
  // 8 gives "0000644". The value must fit in those digits.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(width - 1), value);
  put(header, at, std::string_view(digits, width - 1));
}

// One ustar entry: its header and its content padded to whole blocks.
std::string entry(std::string_view name, char type, std::string_view content = {}, std::string_view link = {}) {
  std::string header(kBlock, '\0');
  put(header, 0, name.substr(0, 100));
  put_octal(header, 100, 8, type == '5' ? 0755 : 0644);
  put_octal(header, 108, 8, 0);
  put_octal(header, 116, 8, 0);
  put_octal(header, 124, 12, content.size());
  put_octal(header, 136, 12, 1765000000);
  header[156] = type;
  put(header, 157, link.substr(0, 100));
  // The explicit length keeps the NUL inside the literal, which is split because "\000" would be
  // read as a single escape.
  put(header, 257, std::string_view("ustar\0" "00", 8));
  // The tar checksum is summed with its own field filled with spaces, so this must come after the
  // other fields and before the sum. Width 7 then writes six digits and leaves two of the spaces.
  put(header, 148, "        ");
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  put_octal(header, 148, 7, sum);
  std::string out = header + std::string(content);
  // Rounds up to whole blocks: 512 + 19 bytes become 1024, while an entry without content stays at
  // 512.
  out.resize((out.size() + kBlock - 1) / kBlock * kBlock, '\0');
  return out;
}

// A pax header naming the next entry's path.
std::string pax_path(std::string_view path) {
  std::string record = " path=" + std::string(path) + "\n";
  // A pax record's length counts its own digits. The guess is two digits: "../../pax-escape" gives
  // 23 + 2 = 25. A 98-byte record gives 100, which needs three digits, so it becomes 101.
  std::size_t length = record.size() + 2;
  if (std::to_string(length).size() + record.size() != length) ++length;
  return entry("PaxHeader/x", 'x', std::to_string(length) + record);
}

std::string ending() { return std::string(2 * kBlock, '\0'); }

const std::string kMain = "#!/bin/sh\necho new\n";
const std::string kHelper = "helper new\n";
// Split so that the hex escape doesn't take in the E.
const std::string kLibrary = "\x7f" "ELF library\n";

}  // namespace

std::vector<std::string> fuzz_seeds() {
  const std::string programs = entry("./tarnwick", '0', kMain) + entry("./tarnwick-steam", '0', kHelper) +
                                 entry("./libsteam_api.so", '0', kLibrary);
  return {
      entry("./", '5') + programs + ending(),
      programs + entry("libextra.so", '0', "x") + ending(),
      entry("../escape", '0', "out") + programs + ending(),
      entry("/tmp/tarnwick-fuzz-absolute", '0', "out") + programs + ending(),
      entry("tarnwick", '2', "", "../outside") + entry("tarnwick", '0', kMain) + ending(),
      entry("tarnwick", '1', "", "/etc/hostname") + entry("./tarnwick-steam", '0', kHelper) + ending(),
      pax_path("../../pax-escape") + entry("tarnwick", '0', kMain) + entry("tarnwick-steam", '0', kHelper) +
          entry("libsteam_api.so", '0', kLibrary) + ending(),
      entry("sub/", '5') + entry("sub/tarnwick", '0', kMain) + ending(),
  };
}
