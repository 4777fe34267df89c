// The process runner: starts one command line, waits a bounded number of minutes, terminates
// the process when the time runs out, and answers one result code with a remark text.
#pragma once

#include <cstdint>

// Runs commandLine (a writable buffer; program name first) and answers the process's exit code,
// 258 when the time limit ran out, or the system error that stopped it. *remark receives a new
// text (release with free) describing the result. minutes 0 starts the process without waiting.
// A working directory, when given, is current for the duration of the call; two calls with a
// working directory must not overlap.
int32_t execute(const char* workingDirectory, char* commandLine, char** remark, int32_t minutes,
                int32_t showWindow);

// The result mapping of ExecuteAndMapExitCode: 0, 1508 (effective once the browser restarts),
// 1641 (restart started) and 3010 (restart required) become 0, any other result stays.
int32_t MapExitCode(int32_t result);

// execute, with the results that mean success (0, 1508, 1641 and 3010) mapped to 0.
int32_t ExecuteAndMapExitCode(const char* workingDirectory, char* commandLine, char** remark,
                              int32_t minutes, int32_t showWindow);
