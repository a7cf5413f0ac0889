// Seed inputs of the mods fuzz targets' smoke runs.
#include <string>
#include <vector>

std::vector<std::string> mod_name_seeds() {
  return {
      "name = \"Community Framework\";\npicture = \"\";\n",
      "protocol = 1;\npublishedid = 1559212036;\nname = \"CF\";\ntimestamp = 5249;\n",
      "namespace = x;\r\n  name=\"\" ;;\r\nname = \" \"Quoted\" \" ;\n",
      "name = \xD0\x96\xD0\x96 \xff;",
  };
}

std::vector<std::string> history_cache_seeds() {
  return {
      R"({"DayZ_x64_2026-01-01_10-00-00.RPT":{"mtime":1700000000000,"len":2048,"head":{"mods":["@CF","Z:\\dayz\\!tarnwick\\@psbbpg"],"connect":"203.0.113.7:2302"}}})",
      R"({"a.rpt":{"mtime":0,"len":0,"head":{"mods":[]}},"b.rpt":{"mtime":1,"len":2,"head":{"mods":[],"connect":null}}})",
      R"({"x":{"mtime":18446744073709551615,"len":1,"head":{"mods":["\u00e4"],"connect":"h"}}})",
  };
}

std::vector<std::string> resolve_mod_entry_seeds() {
  using namespace std::string_literals;
  return {
      "!Tarnwick\\@psbbpg\0"s "203.0.113.7:2402:27016"s,
      "D:/Steam/steamapps/workshop/content/221100/1559212036/\0"s "203.0.113.7"s,
      "@@123456\0:2302"s,
      "Z:\\home\\sam\\Steam\\steamapps\\WORKSHOP\\content\\221100\\+17\\addons\0 h:1 "s,
      "@CF\0"s "203.0.113.7:x"s,
  };
}
