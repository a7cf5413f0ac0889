// Seed inputs of the join and manifest fuzz targets' smoke runs.
#include <string>
#include <vector>

#include <fmt/format.h>

namespace {

std::string fields(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out.push_back('\0');
    out += p;
  }
  return out;
}

}  // namespace

std::vector<std::string> launch_plan_seeds() {
  return {
      fields({"\x1f", "-world=empty -dologs", "hunter2", "Sam", "203.0.113.7", "/home/sam/DayZ", "Weapons",
              "Base: Core | Tools"}),
      fields({"\x07", "\"a b\" -x=\"c d\"", "pass word\\x", "Bob", "example.org", "/srv/Games;Old/DayZ", "", "   "}),
      fields({"\x01", "-mod=x", "a\"b", "Na\"me", "1.2.3.4", "/d", "Mod 1", "weapons", "WEAPONS"}),
      fields({"\x05", "+Connect=1.2.3.4 \"-password\"", "ends\\", "x", "bad host", "/home/\xff/DayZ", "\xD0\x96\xD0\x96"}),
      fields({"\x00", "", "", "", "", ""}),
      // A title of bytes that only continue a character once named a link "".
      std::string(6, '\0') + std::string(200, '\x9b'),
  };
}

std::vector<std::string> manifest_seeds() {
  return {
      "\"AppWorkshop\"\n{\n\t\"appid\"\t\t\"221100\"\n\t\"WorkshopItemsInstalled\"\n\t{\n"
      "\t\t\"1559212036\"\n\t\t{\n\t\t\t\"size\"\t\t\"1024\"\n\t\t\t\"timeupdated\"\t\t\"1700000000\"\n"
      "\t\t\t\"manifest\"\t\t\"5000000000000000001\"\n\t\t}\n\t}\n\t\"WorkshopItemDetails\"\n\t{\n"
      "\t\t\"1559212036\"\n\t\t{\n\t\t\t\"manifest\"\t\t\"5000000000000000001\"\n"
      "\t\t\t\"latest_manifest\"\t\t\"5000000000000000002\"\n\t\t\t\"latest_timeupdated\"\t\t\"1700000500\"\n"
      "\t\t}\n\t\t\"+17\" \"text\"\n\t\t\"30\" { manifest 1 bytestodownload 9 }\n\t}\n}\n",
      "appworkshop { WorkshopItemsInstalled { 1 { size \"2\\\"\" } 2 x } // comment\n WorkshopItemDetails { 3 { } 3 { } } }",
      "\"a\" { \"b\" { \"c\" { \"d\" { \"e\" \"f\" } } } } \"unterminated",
      std::string(40, '{') + "\"appworkshop\"" + std::string(40, '}'),
  };
}
