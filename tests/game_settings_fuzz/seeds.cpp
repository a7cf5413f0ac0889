// Seeds of the game settings fuzz targets: DayZ.cfg texts and profile names.
#include <string>
#include <vector>

namespace {

// The window the DayZ.cfg seeds are rewritten with: x, y, width, height.
std::string window(int x, int y, int width, int height) {
  std::string out;
  for (int v : {x, y, width, height})
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((static_cast<unsigned>(v) >> (8 * b)) & 0xFF));
  return out;
}

}  // namespace

std::vector<std::string> dayz_cfg_seeds() {
  return {
      window(320, 180, 1280, 720) +
          "language=0;\r\nWinX=10;\r\nWinY=20;\r\nWindowWidth=1920;\r\nWindowHeight=1080;\r\nrenderW=1920;\r\n",
      window(-1920, 0, 3840, 2160) + "WinX = 5;\nWinX=7;\n  WindowWidth=+2147483647;;\nWindowHeight=-2147483648\n",
      window(0, 0, 1, 1) + "WinX=abc;\nWinY\nWindowHeight=\xC2\xA0" "99\xE2\x80\x83;\rWinY=3;",
      window(2147483647, -2147483647 - 1, 0, 0) + "",
  };
}

std::vector<std::string> profile_names_seeds() {
  return {
      "Survivor_settings.DayZProfile",
      "Sam%20Fisher.core.XML",
      "x.dayz_preset_user.xml",
      "version=1;\nplayerName=\"Sam Fisher\";\r\nother=2;\n",
      "playerName=\"\"Zo\xC3\xAB\"\";\nplayerName=Second;\n",
      "  playerName=  \"a|b\" ;;\n",
      "\xE2\x80\x83Name\xC2\xA0",
  };
}
