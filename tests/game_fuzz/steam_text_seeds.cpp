#include <string>
#include <vector>

std::vector<std::string> fuzz_seeds() {
  return {
      "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{\n"
      "\t\t\t\t\"Steam\"\n\t\t\t\t{\n\t\t\t\t\t\"ActiveProcess\"\n\t\t\t\t\t{\n"
      "\t\t\t\t\t\t\"pid\"\t\t\"4242\"\n\t\t\t\t\t\t\"ActiveUser\"\t\t\"77\"\n"
      "\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n",
      "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/bob/.local/share/Steam\"\n"
      "\t\t\"apps\"\n\t\t{\n\t\t\t\"221100\"\t\t\"1234\"\n\t\t}\n\t}\n"
      "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\n\t}\n}\n",
      "\"users\"\n{\n\t\"76561198000000001\"\n\t{\n\t\t\"AccountName\"\t\t\"bob\"\n"
      "\t\t\"PersonaName\"\t\t\"Bob \xC3\xA9\"\n\t\t\"MostRecent\"\t\t\"1\"\n\t}\n}\n",
      "// comment\n\"a\" { \"b\" \"c\\\"d\\\\\" }\n",
  };
}
