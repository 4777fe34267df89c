// Splitting of Windows-style command lines, internal to the Linux platform layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plcmd {

// Splits a command line the way Windows programs see it: the program name runs to the first
// space or tab, or, when it starts with a double quote, to the next double quote (no escapes in
// it). The arguments after it are separated by spaces and tabs outside double quotes; a double
// quote toggles quoting and is dropped; 2n backslashes before a double quote give n backslashes
// and the quote toggles, 2n+1 give n backslashes and a literal double quote; other backslashes
// are literal. An unbalanced quote runs to the end of the line. Leading blanks are skipped; an
// empty or blank line gives no words at all.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace plcmd
