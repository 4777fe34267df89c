// The whole run of the tessel program: options, the root and its lock, the store's start,
// the personalities, the command loop over the terminal or the scripts, the question about
// unsaved changes, and the store's shut-down.
//
// Exit statuses: 0 every command succeeded, 1 a command failed (or a script left changes
// unsaved), 2 the usage was wrong or the store could not start.
#pragma once

enum : int { SHELL_EXIT_OK = 0, SHELL_EXIT_FAILED = 1, SHELL_EXIT_NOT_STARTED = 2 };

int RunShellProgram(int argc, const char* const* argv);
