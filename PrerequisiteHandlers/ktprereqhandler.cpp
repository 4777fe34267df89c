// ktprereqhandler: removes the Microsoft Visual C++ 2010 x86 runtime with the Windows Installer
// command line, waits for it at most 30 minutes, logs every step to the agent's log and exits
// with the mapped result (0 for success or a pending restart, 258 for a run past the limit,
// otherwise the uninstaller's or the system's code).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "PrerequisiteHandlers/processrunner.h"
#include "agent/logging/logrotation.h"

namespace {

const char kLogFileName[] = "ktprereqhandler.log";
const char kUninstallCommand[] = "MsiExec.exe /X{F0C3E5D1-1ADE-321E-8167-68EF0DE699A5} /q";
const int32_t kTimeLimitMinutes = 30;

int RunHandler() {
  InitializeLogger(kLogFileName);
  // Process creation may write into the command line it is given, so it gets a private copy.
  std::string commandLine = kUninstallCommand;
  char* remark = nullptr;
  int32_t result = ExecuteAndMapExitCode(nullptr, commandLine.data(), &remark, kTimeLimitMinutes, 0);
  CloseLogger();
  free(remark);
  return result;
}

}  // namespace

#ifdef _WIN32
int wmain() { return RunHandler(); }
#else
int main() { return RunHandler(); }
#endif
