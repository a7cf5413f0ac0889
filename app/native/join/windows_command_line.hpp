#pragma once
// DayZ is a Windows program: it is handed one command line and splits it
// into arguments itself, by the rules CommandLineToArgvW documents. Under
// Proton the arguments Steam passes are first joined into such a line, so an
// argument reaches the game whole only if it carries no quote meant as syntax.
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::join {

// The arguments of a command line (without the program's name in front):
// split at spaces and tabs outside double quotes; a double quote opens or
// closes a quoted part and is dropped, except that two of them in a row
// inside a quoted part give one literal quote and the part goes on;
// backslashes are literal except right before a double quote, where each
// pair gives one backslash and an odd one left over makes the quote a
// literal one.
std::vector<std::string> split_windows_command_line(std::string_view line);

}  // namespace tarnwick::join
