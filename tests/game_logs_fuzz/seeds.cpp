// Seeds: log heads and log lines as DayZ writes them, for both targets.
#include <string>
#include <vector>

std::vector<std::string> fuzz_seeds() {
  const std::string head =
      "=====================================================================\r\n"
      "== Z:\\home\\sam\\.local\\share\\Steam\\steamapps\\common\\DayZ\\DayZ_x64.exe\r\n"
      "== \"Z:\\home\\sam\\.local\\share\\Steam\\steamapps\\common\\DayZ\\DayZ_x64.exe\" "
      "\"-mod=Z:\\x\\!tarnwick\\@CF;@Dabs Framework\" -connect=203.0.113.9 -port=2302 -nopause\r\n"
      "=====================================================================\r\n";
  return {
      head + "18:42:57.441 Error thrown: 0x0001000B (Wrong password)\r\n",
      head + "18:42:57.441 Error thrown: 0x00010002 (Already connecting)\n"
             "18:43:01.002 Error thrown: 0x000400F0 (BattlEye: Admin Kick (Server restart))\n",
      "== -mod=@A -b_c -connect=h:1\n18:44:02.013 ErrorMessage: Can't compile \"World\" script module!\n"
      "Exception code: C0000005 ACCESS_VIOLATION at 7FF6A2E1B3C4 ===Purecall!===\n",
  };
}
