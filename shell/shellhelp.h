// The texts of "tessel --help" and of the help command.
//
// Holds no state.
#pragma once

#include <string>

// The whole usage text of "tessel --help": options, commands, the quoting rule, exit statuses.
std::string ShellUsageText();
// The commands' summary (help), or one command's entry (help select); false for an unknown one.
bool ShellCommandHelp(const std::string& topic, std::string* text);
