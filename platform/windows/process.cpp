// Child processes on Windows: CreateProcessA, WaitForSingleObject, TerminateProcess,
// GetExitCodeProcess, and the current directory calls.
//
// Owns the PlProcess records, each holding the process and thread handles of one started child
// until PlCloseProcess closes them. The system splits the command line and finds the program
// (the application's directory first, then the current directory, the system directories and
// PATH); exit codes are the full 32-bit values the child ended with.
#include "platform/process.h"

#include <windows.h>

#include <new>

#include "platform/errors.h"

struct PlProcess {
  PROCESS_INFORMATION info;
};

namespace {

// How long PlTerminateProcess waits for the stopped child to be gone, so that its exit code
// reads as the termination code at once.
constexpr DWORD kTerminationWaitMilliseconds = 5000;

}  // namespace

bool PlCreateProcess(char* commandLine, const char* workingDirectory, uint32_t creationFlags,
                     const PlStartupInfo* startup, PlProcess** process) {
  if (process == nullptr || commandLine == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *process = nullptr;
  PlProcess* record = new (std::nothrow) PlProcess{};
  if (record == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  STARTUPINFOA startupInfo{};
  startupInfo.cb = sizeof startupInfo;
  if (startup != nullptr) {
    startupInfo.dwFlags = startup->flags;
    startupInfo.wShowWindow = startup->showWindow;
  }
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, creationFlags, nullptr,
                      workingDirectory, &startupInfo, &record->info)) {
    DWORD error = GetLastError();
    delete record;
    SetLastError(error);
    return false;
  }
  *process = record;
  return true;
}

PlWaitResult PlWaitForProcess(PlProcess* process, uint32_t milliseconds) {
  if (process == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return PL_WAIT_FAILED;
  }
  switch (WaitForSingleObject(process->info.hProcess, milliseconds)) {
    case WAIT_OBJECT_0:
      return PL_WAIT_OBJECT_0;
    case WAIT_TIMEOUT:
      return PL_WAIT_TIMEOUT;
    default:
      return PL_WAIT_FAILED;
  }
}

bool PlTerminateProcess(PlProcess* process, uint32_t exitCode) {
  if (process == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!TerminateProcess(process->info.hProcess, exitCode)) return false;
  // Termination is asynchronous; wait briefly so that a following exit-code read sees it.
  WaitForSingleObject(process->info.hProcess, kTerminationWaitMilliseconds);
  return true;
}

bool PlGetExitCodeProcess(PlProcess* process, uint32_t* exitCode) {
  if (process == nullptr || exitCode == nullptr) {
    SetLastError(process == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return false;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process->info.hProcess, &code)) return false;
  *exitCode = code;
  return true;
}

void PlCloseProcess(PlProcess* process) {
  if (process == nullptr) return;
  CloseHandle(process->info.hThread);
  CloseHandle(process->info.hProcess);
  delete process;
}

uint32_t PlGetCurrentDirectory(uint32_t bufferSize, char* buffer) {
  return GetCurrentDirectoryA(bufferSize, buffer);
}

bool PlSetCurrentDirectory(const char* path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return SetCurrentDirectoryA(path) != FALSE;
}
