// The process runner and its result mapping. Keeps no state between calls; within a call it owns
// the saved current directory and the process record, and hands the remark text to the caller.
#include "PrerequisiteHandlers/processrunner.h"

#include <cstdlib>
#include <memory>

#include "agent/logging/logwriter.h"
#include "agent/settings/resultmessages.h"
#include "common/stringutils.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/process.h"

namespace {

// Size of the buffer that holds the saved current directory. A longer current directory ends the
// call with KT_ERROR_FILENAME_EXCED_RANGE instead of being retried with a bigger buffer.
const uint32_t kSavedDirectorySize = 4096;
// The result and the remark's code when the wait runs past the limit. MapExitCode does not map it,
// so it reaches the caller unchanged.
const int32_t kWaitTimedOut = 258;
const uint32_t kTerminatedExitCode = 0;

// Lets unique_ptr release the calloc'd directory buffer with free, so each early return of execute
// releases it too.
struct FreeDeleter {
  void operator()(char* text) const { free(text); }
};
using SavedDirectory = std::unique_ptr<char, FreeDeleter>;

// Stores a private copy of the system's text for code in *remark.
void SetRemark(char** remark, int32_t code) {
  // If the system has no text for code, the remark becomes an empty string. The text returned here
  // is released once it has been copied.
  char* text = GetErrorMessage(code);
  AllocateAndSetString(remark, text != nullptr ? text : "");
  free(text);
}

int32_t LastErrorCode() { return static_cast<int32_t>(PlGetLastError()); }

// Makes the working directory current after saving the current one. Answers 0, or the result
// that ends the call (the remark is set then).
int32_t EnterWorkingDirectory(const char* workingDirectory, const char* commandLine,
                              SavedDirectory* saved, char** remark) {
  saved->reset(static_cast<char*>(calloc(kSavedDirectorySize, 1)));
  if (*saved == nullptr) {
    SetRemark(remark, KT_ERROR_NOT_ENOUGH_MEMORY);
    return KT_ERROR_NOT_ENOUGH_MEMORY;
  }
  // Follows the GetCurrentDirectory convention: 0 on failure, and the needed length when the text
  // does not fit. For example, a needed length of 5000 is more than 4096, so the call gives up
  // with the range error.
  uint32_t length = PlGetCurrentDirectory(kSavedDirectorySize, saved->get());
  if (length == 0) {
    int32_t code = LastErrorCode();
    LogError("execute: Failed to get the CurrentWorkingDirectory \n");
    LogErrorCode(code);
    SetRemark(remark, code);
    return code;
  }
  if (length > kSavedDirectorySize) {
    LogError("execute : CurrentWorkingDirectory Buffer overflow. Need to allocate the length for %d chars \n",
             static_cast<int>(length));
    SetRemark(remark, KT_ERROR_FILENAME_EXCED_RANGE);
    return KT_ERROR_FILENAME_EXCED_RANGE;
  }
  // This check comes after the directory is saved but before it is changed, so a missing command
  // line leaves the current directory as it was.
  if (commandLine == nullptr) {
    LogError("execute : No command line was given; nothing is started \n");
    SetRemark(remark, KT_ERROR_INVALID_PARAMETER);
    return KT_ERROR_INVALID_PARAMETER;
  }
  LogInfo("execute : Current Working Directory : %s \n", saved->get());
  LogInfo("execute : Executing Application Source : %s \n", commandLine);
  LogInfo("execute : Set Working Directory : %s \n", workingDirectory);
  if (!PlSetCurrentDirectory(workingDirectory)) {
    int32_t code = LastErrorCode();
    LogError("execute : Failed to set the WorkingDirectory %s \n ", workingDirectory);
    LogErrorCode(code);
    // The directory was never changed, so the saved copy is dropped here instead of being
    // restored.
    saved->reset();
    SetRemark(remark, code);
    return code;
  }
  return 0;
}

uint32_t WaitMilliseconds(int32_t minutes) {
  // The product is computed in 64 bits so that a large minute count cannot wrap around. Anything
  // at or above PL_INFINITE is clamped to one below it, so a limit never becomes an endless wait.
  // For example, 30 minutes at 60000 ms per minute gives 1,800,000.
  uint64_t milliseconds = static_cast<uint64_t>(minutes) * PlMillisecondsPerMinute();
  return milliseconds >= PL_INFINITE ? PL_INFINITE - 1 : static_cast<uint32_t>(milliseconds);
}

// Waits for the started process and answers the run's result (the remark is set).
int32_t AwaitProcess(PlProcess* process, const char* commandLine, int32_t minutes, char** remark) {
  PlWaitResult wait = PlWaitForProcess(process, WaitMilliseconds(minutes));
  if (wait == PL_WAIT_FAILED) {
    int32_t code = LastErrorCode();
    LogError("execute : WaitForSingleObject Failed with error code %d \n", code);
    SetRemark(remark, code);
    return code;
  }
  // Any wait outcome other than the process ending counts as the limit running out. The remark is
  // set before termination is tried, and 258 is answered whether or not the termination succeeds.
  if (wait != PL_WAIT_OBJECT_0) {
    LogInfo("execute : Terminating the Process for application %s as time is exceeded %d Minutes \n",
            commandLine, minutes);
    SetRemark(remark, kWaitTimedOut);
    if (PlTerminateProcess(process, kTerminatedExitCode))
      LogInfo("execute : The process has been successfully terminated ..! \n");
    else
      LogError("execute : The process termination is failed with error code : %d \n", LastErrorCode());
    return kWaitTimedOut;
  }
  uint32_t exitCode = 0;
  if (!PlGetExitCodeProcess(process, &exitCode)) {
    int32_t code = LastErrorCode();
    LogInfo("execute : Unable to find the exit code for the application and the error code is : %d \n",
            code);
    SetRemark(remark, code);
    return code;
  }
  // The unsigned exit code is read back as signed. For example, 3010 stays 3010 here, and
  // ExecuteAndMapExitCode then maps it to 0.
  int32_t result = static_cast<int32_t>(exitCode);
  SetRemark(remark, result);
  LogInfo("execute : Exit code for the application : %d \n", result);
  return result;
}

}  // namespace

int32_t execute(const char* workingDirectory, char* commandLine, char** remark, int32_t minutes,
                int32_t showWindow) {
  char* localRemark = nullptr;
  // When the caller gives no remark slot, the remark goes into localRemark, which is freed before
  // each return.
  if (remark == nullptr) remark = &localRemark;
  LogDebug("@@@@@@@@ Inside execute Method @@@@@@@@ \n");

  SavedDirectory saved;
  // Without a working directory, the current directory is neither saved nor restored.
  if (workingDirectory != nullptr) {
    int32_t code = EnterWorkingDirectory(workingDirectory, commandLine, &saved, remark);
    if (code != 0) {
      free(localRemark);
      return code;
    }
  }

  int32_t result = 0;
  if (minutes < 0) {
    // A negative limit would turn into an enormous wait; refuse it before anything starts.
    LogError("execute : Invalid time limit of %d minutes; nothing is started \n", minutes);
    result = KT_ERROR_INVALID_PARAMETER;
    SetRemark(remark, result);
  } else {
    // Zero flags leave the window state to the system. A nonzero showWindow asks for a normal
    // window.
    PlStartupInfo startup = {0, 0};
    if (showWindow != 0) {
      startup.flags = PL_STARTF_USESHOWWINDOW;
      startup.showWindow = PL_SW_SHOWNORMAL;
    }
    PlProcess* process = nullptr;
    if (!PlCreateProcess(commandLine, workingDirectory, PL_CREATE_NO_WINDOW | PL_CREATE_DEFAULT_ERROR_MODE,
                         &startup, &process)) {
      result = LastErrorCode();
      LogInfo("execute : Failed to Create the Process for the application \n");
      SetRemark(remark, result);
    } else {
      LogInfo("execute : Process successfully created for application %s \n", commandLine);
      // With 0 minutes the process is only started, and the call answers success at once. Its
      // handle is still closed below.
      if (minutes == 0) {
        result = 0;
        SetRemark(remark, result);
      } else {
        result = AwaitProcess(process, commandLine, minutes, remark);
      }
      PlCloseProcess(process);
    }
  }

  // The saved directory is restored on every path after it was entered, including a refused
  // negative limit and a failed process creation.
  if (saved != nullptr) PlSetCurrentDirectory(saved.get());
  LogInfo("execute : Remarks from the CreateProcess is %s for the executable %s \n",
          *remark != nullptr ? *remark : "", commandLine != nullptr ? commandLine : "");
  LogDebug("@@@@@@@@ End Of execute Method @@@@@@@@ \n");
  free(localRemark);
  return result;
}

int32_t MapExitCode(int32_t result) {
  switch (result) {
    case 0:
    case 1508:                                 // effective once the browser restarts
    case KT_ERROR_SUCCESS_REBOOT_INITIATED:    // 1641
    case KT_ERROR_SUCCESS_REBOOT_REQUIRED:     // 3010
      return 0;
    default:
      return result;
  }
}

int32_t ExecuteAndMapExitCode(const char* workingDirectory, char* commandLine, char** remark,
                              int32_t minutes, int32_t showWindow) {
  // The remark describes the unmapped result. For example, an exit code of 3010 is answered as 0,
  // but the remark still carries the text for 3010.
  return MapExitCode(execute(workingDirectory, commandLine, remark, minutes, showWindow));
}
