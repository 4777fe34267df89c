// Child processes: creation from a Windows-style command line, timed wait, termination, exit code.
//
// The command line is split as Windows splits it (program first; double quotes group, a
// backslash before a quote escapes it). The program is looked up on PATH unless it names a
// path. Creation fails synchronously when the program cannot be found or started, with the
// Windows code of the reason (2 when it does not exist). The child runs in its own process
// group so that termination also stops whatever it started.
#pragma once

#include <cstdint>

struct PlProcess;

enum PlWaitResult : uint32_t {
  PL_WAIT_OBJECT_0 = 0,     // the process ended
  PL_WAIT_TIMEOUT = 258,    // the time ran out
  PL_WAIT_FAILED = 0xFFFFFFFFu,
};

enum : uint32_t { PL_INFINITE = 0xFFFFFFFFu };

struct PlStartupInfo {
  uint32_t flags;        // PL_STARTF_USESHOWWINDOW or 0
  uint16_t showWindow;   // PL_SW_SHOWNORMAL when the flag is set
};

enum : uint32_t {
  PL_STARTF_USESHOWWINDOW = 0x00000001,
  PL_SW_SHOWNORMAL = 1,
  PL_CREATE_DEFAULT_ERROR_MODE = 0x04000000,
  PL_CREATE_NO_WINDOW = 0x08000000,
};

// Starts commandLine (the buffer may be written to). workingDirectory may be null. Returns
// true and the process record, or false with the last error set and *process null.
bool PlCreateProcess(char* commandLine, const char* workingDirectory, uint32_t creationFlags,
                     const PlStartupInfo* startup, PlProcess** process);

// Waits for the process to end for at most milliseconds (PL_INFINITE: no limit).
PlWaitResult PlWaitForProcess(PlProcess* process, uint32_t milliseconds);

// Stops the process (and its process group) at once; it then reports exitCode as its exit code.
bool PlTerminateProcess(PlProcess* process, uint32_t exitCode);

// Reads the exit code: 259 (still active) while it runs; the exit status of a process that ended,
// or 128 + signal number for one killed by a signal that it did not get from PlTerminateProcess.
bool PlGetExitCodeProcess(PlProcess* process, uint32_t* exitCode);

// Releases the record. A process that is still running keeps running.
void PlCloseProcess(PlProcess* process);

enum : uint32_t { PL_STILL_ACTIVE = 259 };

// The process's current directory. Answers the length copied (without the terminator), or, when
// the buffer is too small, the size needed including the terminator; 0 on failure (last error set).
uint32_t PlGetCurrentDirectory(uint32_t bufferSize, char* buffer);
bool PlSetCurrentDirectory(const char* path);
