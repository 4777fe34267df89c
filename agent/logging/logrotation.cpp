// The agent log's set-up, size-based rotation on a timer queue, and close (see logrotation.h).
//
// Owns gv_agentInstallDir, gv_loggerTimerQueue, gv_loggerTimer, the settings records it was
// handed, and the rotation gate. The gate is the one place that decides whether a pass may run:
// a fired timer only while it is the one armed timer and no session is being opened or closed,
// a caller's pass only for a record that CloseLogger has not ended, and never two at a time.
#include "agent/logging/logrotation.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "agent/logging/agentlog.h"
#include "agent/logging/logwriter.h"
#include "agent/settings/registrysettings.h"
#include "agent/settings/resultmessages.h"
#include "common/locklist.h"
#include "common/stringutils.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"

char* gv_agentInstallDir = nullptr;
PlTimerQueue* gv_loggerTimerQueue = nullptr;
PlTimer* gv_loggerTimer = nullptr;

namespace {

const char kDefaultFileName[] = "computer.log";
const int32_t kDefaultMaxFiles = 5;
const int32_t kDefaultSizeThreshold = 2000000;
const int32_t kDefaultPeriodMinutes = 15;
const int32_t kDefaultOpenMode = 1;
const int kOpenFailed = 13;

// RotateSpecificLogs modes.
const int32_t kMoveRotation = 0;
const int32_t kTimedRotation = 1;

const uint32_t kShareAll = PL_FILE_SHARE_READ | PL_FILE_SHARE_WRITE | PL_FILE_SHARE_DELETE;
const uint32_t kReadWrite = PL_GENERIC_READ | PL_GENERIC_WRITE;

// ---- The rotation gate ---------------------------------------------------------------------

// kClosed: no session and no chain (at start and after CloseLogger). kStarting: StartLogger is
// arming and opening. kRunning: a session is open or a chain was armed by a caller. kClosing:
// CloseLogger is under way.
enum class Phase { kClosed, kStarting, kRunning, kClosing };

// A record the gate has seen, and whether CloseLogger has ended its passes.
struct KnownRecord {
  LogRotationConfig* record;
  bool retired;
};

struct RotationGate {
  std::mutex mutex;
  std::condition_variable changed;
  Phase phase = Phase::kClosed;
  bool passRunning = false;
  // The one armed timer: a timer that fires with any other token was replaced, or belongs to an
  // earlier session, and does nothing. 0 while none is armed.
  uintptr_t armedToken = 0;
  uintptr_t lastToken = 0;
  LogRotationConfig* armedRecord = nullptr;
  // Every record handed to StartLogger, LoggerTimerMethod or LoggerTimerRoutine. A caller may
  // still name one after CloseLogger, and telling it apart by its address is only sound while no
  // new record can take that address, so they are never released.
  std::vector<KnownRecord> knownRecords;
  LoggerTestHooks hooks{};

  KnownRecord* Find(const LogRotationConfig* settings) {
    for (KnownRecord& known : knownRecords)
      if (known.record == settings) return &known;
    return nullptr;
  }

  // Records settings as in use again (an explicit start by the caller).
  void Revive(LogRotationConfig* settings) {
    if (KnownRecord* known = Find(settings)) {
      known->retired = false;
      return;
    }
    try {
      knownRecords.push_back({settings, false});
    } catch (const std::bad_alloc&) {
      // Only the record's reachability for leak checkers is lost; it is never released anyway.
    }
  }
};

// Never destroyed: a timer thread may still consult it while the process exits.
RotationGate& Gate() {
  static RotationGate* gate = new RotationGate();
  return *gate;
}

// Makes the timers armed so far stale and waits for a pass in flight, so that the caller may
// change the timer queue and the log.
void BeginSession(LogRotationConfig* settings) {
  RotationGate& gate = Gate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  gate.phase = Phase::kStarting;
  gate.armedToken = 0;
  gate.Revive(settings);
  gate.changed.wait(lock, [&] { return !gate.passRunning; });
}

void OpenSession() {
  RotationGate& gate = Gate();
  {
    std::lock_guard<std::mutex> guard(gate.mutex);
    if (gate.phase == Phase::kStarting) gate.phase = Phase::kRunning;
  }
  gate.changed.notify_all();
}

// Lets no new pass in and waits for the one in flight to finish.
void FenceOffTimedPasses() {
  RotationGate& gate = Gate();
  LoggerTestHooks hooks;
  {
    std::lock_guard<std::mutex> guard(gate.mutex);
    gate.phase = Phase::kClosing;
    hooks = gate.hooks;
  }
  gate.changed.notify_all();
  if (hooks.closeWaitingForPass != nullptr) hooks.closeWaitingForPass(hooks.context);
  std::unique_lock<std::mutex> lock(gate.mutex);
  gate.changed.wait(lock, [&] { return !gate.passRunning; });
}

// No timer armed so far and no record seen so far runs a pass any more.
void EndSession() {
  RotationGate& gate = Gate();
  {
    std::lock_guard<std::mutex> guard(gate.mutex);
    gate.phase = Phase::kClosed;
    gate.armedToken = 0;
    gate.armedRecord = nullptr;
    for (KnownRecord& known : gate.knownRecords) known.retired = true;
  }
  gate.changed.notify_all();
}

// The token of the timer about to be armed for settings; it replaces the armed one at once.
uintptr_t ArmToken(LogRotationConfig* settings) {
  RotationGate& gate = Gate();
  std::lock_guard<std::mutex> guard(gate.mutex);
  if (++gate.lastToken == 0) ++gate.lastToken;
  gate.armedToken = gate.lastToken;
  gate.armedRecord = settings;
  return gate.armedToken;
}

// The timer of token could not be made: no timer is armed any more.
void DisarmToken(uintptr_t token) {
  RotationGate& gate = Gate();
  std::lock_guard<std::mutex> guard(gate.mutex);
  if (gate.armedToken == token) {
    gate.armedToken = 0;
    gate.armedRecord = nullptr;
  }
}

// Who asks for a pass: a timer that fired, a caller's LoggerTimerRoutine (refused for a record
// whose passes CloseLogger ended), or a caller's LoggerTimerMethod (which starts a chain anew).
enum class PassOrigin { kFiredTimer, kRoutineCall, kMethodCall };

// A pass holds the gate for its whole run, so passes never overlap and CloseLogger can wait for
// the one in flight.
class TimedPass {
 public:
  // For a fired timer, settings is null and token names the timer; a call names its record.
  TimedPass(PassOrigin origin, uintptr_t token, LogRotationConfig* settings)
      : settings_(settings) {
    admitted_ = Admit(origin, token);
  }
  ~TimedPass() {
    if (admitted_) Finish();
  }
  TimedPass(const TimedPass&) = delete;
  TimedPass& operator=(const TimedPass&) = delete;
  bool admitted() const { return admitted_; }
  LogRotationConfig* settings() const { return settings_; }

 private:
  // Waits while a session is being started or closed, or another pass runs.
  bool Admit(PassOrigin origin, uintptr_t token) {
    RotationGate& gate = Gate();
    std::unique_lock<std::mutex> lock(gate.mutex);
    if (origin == PassOrigin::kFiredTimer) {
      gate.changed.wait(lock, [&] {
        return gate.armedToken != token || (gate.phase != Phase::kStarting && !gate.passRunning);
      });
      if (gate.armedToken != token || gate.phase != Phase::kRunning) return false;
      settings_ = gate.armedRecord;
    } else {
      gate.changed.wait(lock, [&] {
        return gate.phase != Phase::kStarting && gate.phase != Phase::kClosing && !gate.passRunning;
      });
      const KnownRecord* known = gate.Find(settings_);
      if (origin == PassOrigin::kRoutineCall && known != nullptr && known->retired) return false;
      gate.Revive(settings_);
      if (gate.phase == Phase::kClosed) gate.phase = Phase::kRunning;
    }
    gate.passRunning = true;
    return true;
  }

  static void Finish() {
    RotationGate& gate = Gate();
    {
      std::lock_guard<std::mutex> guard(gate.mutex);
      gate.passRunning = false;
    }
    gate.changed.notify_all();
  }

  LogRotationConfig* settings_;
  bool admitted_ = false;
};

LoggerTestHooks CurrentHooks() {
  RotationGate& gate = Gate();
  std::lock_guard<std::mutex> guard(gate.mutex);
  return gate.hooks;
}

bool IsKnownRecord(const LogRotationConfig* settings) {
  RotationGate& gate = Gate();
  std::lock_guard<std::mutex> guard(gate.mutex);
  return gate.Find(settings) != nullptr;
}

// ---- Names and files -----------------------------------------------------------------------

// The part of a log file's name before its first ".log"; empty when it has none.
std::string StemOf(const char* fileName) {
  std::string name(fileName);
  size_t cut = name.find(".log");
  return cut == std::string::npos ? std::string() : name.substr(0, cut);
}

std::string BackupName(const std::string& directory, const char* fileName, int n) {
  return directory + "\\" + StemOf(fileName) + std::to_string(n) + ".log";
}

char* HeapCopy(const std::string& text) {
  char* copy = nullptr;
  if (AllocateAndSetString(&copy, text.c_str()) != 1) return nullptr;
  return copy;
}

bool ReplaceText(char** target, const char* text) {
  char* copy = nullptr;
  if (AllocateAndSetString(&copy, text) != 1) return false;
  free(*target);
  *target = copy;
  return true;
}

// The two callers of a delete report a failure with slightly different texts.
enum class DeleteReport { kOneSpace, kTwoSpaces };

void DeleteAndReport(const std::string& path, DeleteReport report) {
  if (PlDeleteFile(path.c_str())) {
    LogInfo("RotateSpecificLogs : The file %s was successfully deleted..:\n", path.c_str());
    return;
  }
  int error = static_cast<int>(PlGetLastError());
  if (report == DeleteReport::kTwoSpaces)
    LogInfo("RotateSpecificLogs : Unable to delete the file %s and the error code is  :%d\n",
            path.c_str(), error);
  else
    LogInfo("RotateSpecificLogs : Unable to delete the file %s and the error code is :%d\n",
            path.c_str(), error);
}

bool CopyAndReportFailure(const std::string& from, const std::string& to) {
  if (PlCopyFile(from.c_str(), to.c_str(), false)) return true;
  LogInfo("RotateSpecificLogs : CopyFile failed to move from %s to  %s and the error code is %d \n",
          from.c_str(), to.c_str(), static_cast<int>(PlGetLastError()));
  return false;
}

// Moves a backup one number up.
void ShiftBackup(const std::string& from, const std::string& to) {
  if (!CopyAndReportFailure(from, to)) return;
  LogInfo("RotateSpecificLogs : File copied from %s to  %s . \n", from.c_str(), to.c_str());
  DeleteAndReport(from, DeleteReport::kOneSpace);
}

// Moves a file that nobody writes to its first backup.
void MoveLiveFile(const std::string& liveFile, const std::string& to) {
  if (!CopyAndReportFailure(liveFile, to)) return;
  LogInfo("RotateSpecificLogs : File successfully copied from %s to  %s . \n", liveFile.c_str(),
          to.c_str());
  DeleteAndReport(liveFile, DeleteReport::kTwoSpaces);
}

struct LiveFileRotation {
  bool copied;
  uint32_t copyError;
  bool truncated;
  uint32_t truncateError;
};

bool TruncateInPlace(const std::string& liveFile) {
  PlFile* file = nullptr;
  if (!PlCreateFile(liveFile.c_str(), kReadWrite, kShareAll, PL_TRUNCATE_EXISTING,
                    PL_FILE_ATTRIBUTE_NORMAL, &file))
    return false;
  PlCloseFile(file);
  return true;
}

// Copies the live log to its first backup and empties it while the log's lock is held, so that
// no line can be written between the copy and the truncation. The writer takes the same lock for
// every line, so nothing here may log until the lock is released.
LiveFileRotation CopyAndTruncateUnderLogLock(const std::string& liveFile, const std::string& to) {
  LiveFileRotation outcome{false, 0, false, 0};
  const void* token = GetLogLockToken();
  std::optional<LockListGuard> logLock;
  if (token != nullptr) logLock.emplace(token);
  outcome.copied = PlCopyFile(liveFile.c_str(), to.c_str(), false);
  if (!outcome.copied) {
    outcome.copyError = PlGetLastError();
    return outcome;
  }
  outcome.truncated = TruncateInPlace(liveFile);
  if (!outcome.truncated) outcome.truncateError = PlGetLastError();
  return outcome;
}

// Rotates the live log of a running process: copy to the first backup, then truncate in place.
void CopyAndTruncateLiveFile(const std::string& liveFile, const std::string& to) {
  LiveFileRotation outcome = CopyAndTruncateUnderLogLock(liveFile, to);
  if (!outcome.copied) {
    LogInfo(
        "RotateSpecificLogs : CopyFile failed to move from %s to  %s and the error code is %d \n",
        liveFile.c_str(), to.c_str(), static_cast<int>(outcome.copyError));
    return;
  }
  if (outcome.truncated) {
    LogInfo("RotateSpecificLogs : The live file %s is copied to  %s and is now truncated . \n",
            liveFile.c_str(), to.c_str());
    return;
  }
  // The copy is logged as it happened: the log must not claim a truncation that failed.
  LogInfo("RotateSpecificLogs : The live file %s is copied to  %s . \n", liveFile.c_str(),
          to.c_str());
  printf("RotateSpecificLogs : Unable to truncate the live file %s and the error code is %d \n",
         liveFile.c_str(), static_cast<int>(outcome.truncateError));
  fflush(stdout);
}

// Shifts the numbered backups up by one, starting at the count of entries that match the stem,
// and finally moves or copies the live file into backup 1.
void RunCascade(const std::string& directory, const char* name, const std::string& liveFile,
                int count, int32_t maxFiles, int32_t mode) {
  int c = count;
  do {
    std::string from = BackupName(directory, name, c - 1);
    LogInfo("RotateSpecificLogs : The tempFileName1 : %s . \n", from.c_str());
    if (c >= maxFiles) {
      DeleteAndReport(from, DeleteReport::kOneSpace);
      c = maxFiles - 1;
      from = BackupName(directory, name, maxFiles - 2);
    }
    std::string to = BackupName(directory, name, c);
    LogInfo("RotateSpecificLogs : The tempFileName2 : %s . \n", to.c_str());
    if (c == 1 && mode == kMoveRotation)
      MoveLiveFile(liveFile, to);
    else if (c == 1 && mode == kTimedRotation)
      CopyAndTruncateLiveFile(liveFile, to);
    else
      ShiftBackup(from, to);
    --c;
  } while (c >= 1);
}

// Mode 0 checks that the file can be had exclusively and measures it. False when the file is
// not available (the name is skipped). A file whose size cannot be read counts as empty and is
// left where it is: a file that cannot even be measured is not thrown away.
bool MeasureFileToMove(const std::string& liveFile, int64_t* size) {
  PlFile* file = nullptr;
  bool opened = PlCreateFile(liveFile.c_str(), kReadWrite, 0, PL_OPEN_EXISTING,
                             PL_FILE_ATTRIBUTE_NORMAL, &file);
  uint32_t error = PlGetLastError();
  if (!opened || error == KT_ERROR_FILE_NOT_FOUND) {
    LogError(
        "RotateSpecificLogs : hFile is NULL or not AVAILABLE (Errorcode : %d) for the file name %s "
        ". \n",
        static_cast<int>(error), liveFile.c_str());
    if (opened) PlCloseFile(file);
    return false;
  }
  if (GetFileSizeByName(liveFile.c_str(), size)) {
    LogInfo("RotateSpecificLogs : Sucessfully got the %s File size = %lld \n", liveFile.c_str(),
            static_cast<long long>(*size));
  } else {
    LogInfo("RotateSpecificLogs : The %s File size detection is failed and the error code is %d \n",
            liveFile.c_str(), static_cast<int>(PlGetLastError()));
    *size = 0;
  }
  PlCloseFile(file);
  return true;
}

void RotateOneLog(const std::string& directory, const char* name, int32_t maxFiles,
                  int32_t sizeThreshold, int32_t mode) {
  LogInfo("RotateSpecificLogs : Log File Name : %s\n", name);
  std::string liveFile = directory + "\\" + name;
  int64_t size = 0;
  if (mode == kMoveRotation && !MeasureFileToMove(liveFile, &size)) return;
  if (!(size > sizeThreshold || mode == kTimedRotation)) return;
  int count = FindNoOfRepeatedFileNames(directory.c_str(), StemOf(name).c_str());
  LogInfo(
      "RotateSpecificLogs : The return Value from FindNumberOfRepeatedFileNames method is : %d \n",
      count);
  RunCascade(directory, name, liveFile, count, maxFiles, mode);
}

// Counts the first entry and every further one of an open search, which it closes.
int CountSearchEntries(const char* directory, PlFindHandle* search, PlFindData* data) {
  int count = 0;
  do {
    ++count;
    std::string path = std::string(directory) + "\\" + data->fileName;
    LogInfo("FindNoOfRepeatedFileNames : after memset of szSrcPath is  %s  .\n", path.c_str());
  } while (PlFindNextFile(search, data));
  uint32_t error = PlGetLastError();
  PlFindClose(search);
  if (error == KT_ERROR_NO_MORE_FILES) return count;
  LogErrorCode(static_cast<int32_t>(error));
  LogError("FindNumberOfRepeatedFileNames : Couldn't find next file :%d\n",
           static_cast<int>(error));
  return -1;
}

// The directory that holds the live log and its backups, ending in a separator.
uint32_t RotationDirectory(const char* logDirectory, std::string* directory) {
  if (logDirectory != nullptr) {
    *directory = std::string(logDirectory) + "\\";
    return 0;
  }
  if (gv_agentInstallDir != nullptr) {
    *directory = std::string(gv_agentInstallDir) + "logs\\";
    return 0;
  }
  char* installDir = nullptr;
  uint32_t result = ReadAgentInstallDir(&installDir);
  if (result == 0) *directory = std::string(installDir) + "logs\\";
  free(installDir);
  return result;
}

void CreateRotationTimerQueue() {
  if (gv_loggerTimerQueue != nullptr) PlDeleteTimerQueue(gv_loggerTimerQueue);
  gv_loggerTimerQueue = PlCreateTimerQueue();
  if (gv_loggerTimerQueue != nullptr) {
    LogInfo("ServiceMain : TimerQueue is created successfully \n");
    return;
  }
  uint32_t error = PlGetLastError();
  LogError("ServiceMain : CreateTimerQueue is failed due to following error !! \n");
  LogErrorCode(static_cast<int32_t>(error));
}

void DeleteRotationTimerQueue() {
  if (gv_loggerTimerQueue == nullptr) return;
  if (!PlDeleteTimerQueue(gv_loggerTimerQueue)) {
    uint32_t error = PlGetLastError();
    LogError("ServiceMain : DeleteTimerQueue is failed due to following error !! \n");
    LogErrorCode(static_cast<int32_t>(error));
  }
  gv_loggerTimerQueue = nullptr;
  gv_loggerTimer = nullptr;
}

void RunTimedPass(LogRotationConfig* settings);

// The callback of every rotation timer; parameter is the token it was armed with.
void FireArmedTimer(void* parameter, bool timerFired) {
  (void)timerFired;
  TimedPass pass(PassOrigin::kFiredTimer, reinterpret_cast<uintptr_t>(parameter), nullptr);
  if (pass.admitted()) RunTimedPass(pass.settings());
}

// One rotation pass, then the next timer, which replaces the one armed so far. Runs inside an
// admitted pass, or while StartLogger holds the gate.
uint32_t RotateAndArmNextPass(LogRotationConfig* settings) {
  RotateLoggerForEverRunningProcess(settings->logDirectory, settings->fileName, settings->maxFiles,
                                    settings->sizeThreshold);
  uint32_t period = settings->timerPeriod > 0 ? static_cast<uint32_t>(settings->timerPeriod) : 0;
  // Without a session's queue the timer goes to the default queue, whose timers cannot be
  // cancelled one by one: the token is what tells the armed timer from the ones it replaced.
  uintptr_t token = ArmToken(settings);
  if (PlCreateTimerQueueTimer(&gv_loggerTimer, gv_loggerTimerQueue, FireArmedTimer,
                              reinterpret_cast<void*>(token), period, 0, PL_WT_EXECUTEDEFAULT)) {
    LogDebug("LoggerTimerMethod : Registered the TimerRoutime callback in next %d minutes . \n",
             static_cast<int>(period / PlMillisecondsPerMinute()));
    return 0;
  }
  uint32_t error = PlGetLastError();
  DisarmToken(token);
  LogError("LoggerTimerMethod : CreateTimerQueueTimer failed due to following error \n");
  LogErrorCode(static_cast<int32_t>(error));
  return error;
}

// The body of LoggerTimerRoutine, for an admitted pass.
void RunTimedPass(LogRotationConfig* settings) {
  LoggerTestHooks hooks = CurrentHooks();
  if (hooks.timedPassAdmitted != nullptr) hooks.timedPassAdmitted(hooks.context);
  LogInfo("LoggerTimerRoutine : Inside LoggerTimerRoutine Method\n");
  RotateAndArmNextPass(settings);
  LogInfo("LoggerTimerRoutine : End of LoggerTimerRoutine Method\n");
}

}  // namespace

LogRotationConfig* CreateLogRotationConfig(const char* logDirectory) {
  auto* settings = static_cast<LogRotationConfig*>(calloc(1, sizeof(LogRotationConfig)));
  if (settings == nullptr) return nullptr;
  if (AllocateAndSetString(&settings->fileName, kDefaultFileName) != 1 ||
      (logDirectory != nullptr &&
       AllocateAndSetString(&settings->logDirectory, logDirectory) != 1)) {
    FreeLogRotationConfig(settings);
    return nullptr;
  }
  settings->maxFiles = kDefaultMaxFiles;
  settings->sizeThreshold = kDefaultSizeThreshold;
  settings->timerPeriod = static_cast<int32_t>(kDefaultPeriodMinutes * PlMillisecondsPerMinute());
  settings->openMode = kDefaultOpenMode;
  settings->useTimer = 1;
  return settings;
}

void FreeLogRotationConfig(LogRotationConfig* settings) {
  // A record the gate has seen may still be named by a caller; it stays.
  if (settings == nullptr || IsKnownRecord(settings)) return;
  free(settings->fileName);
  free(settings->logDirectory);
  free(settings);
}

uint32_t InitializeLogger(const char* fileName) {
  char* installDir = nullptr;
  uint32_t result = ReadAgentInstallDir(&installDir);
  if (result != 0) {
    free(installDir);
    return result;
  }
  LogRotationConfig* settings = CreateLogRotationConfig((std::string(installDir) + "logs").c_str());
  if (settings == nullptr || (fileName != nullptr && !ReplaceText(&settings->fileName, fileName))) {
    FreeLogRotationConfig(settings);
    free(installDir);
    return KT_ERROR_NOT_ENOUGH_MEMORY;
  }
  // Passes of an earlier session must be fenced off before the install directory they may read
  // is replaced.
  BeginSession(settings);
  free(gv_agentInstallDir);
  gv_agentInstallDir = installDir;
  StartLogger(settings);
  return 0;
}

int StartLogger(LogRotationConfig* settings) {
  if (settings == nullptr) return kOpenFailed;
  BeginSession(settings);
  if (settings->useTimer) {
    CreateRotationTimerQueue();
    RotateAndArmNextPass(settings);
  } else {
    RotateLoggerForEverRunningProcess(settings->logDirectory, settings->fileName,
                                      settings->maxFiles, settings->sizeThreshold);
  }
  int result = OpenAgentLog(settings->fileName, settings->logDirectory, settings->openMode);
  OpenSession();
  return result;
}

uint32_t LoggerTimerMethod(LogRotationConfig* settings) {
  if (settings == nullptr) return KT_ERROR_INVALID_PARAMETER;
  TimedPass pass(PassOrigin::kMethodCall, 0, settings);
  return RotateAndArmNextPass(settings);
}

void LoggerTimerRoutine(void* parameter, bool timerFired) {
  (void)timerFired;
  if (parameter == nullptr) return;
  TimedPass pass(PassOrigin::kRoutineCall, 0, static_cast<LogRotationConfig*>(parameter));
  if (pass.admitted()) RunTimedPass(pass.settings());
}

int CloseLogger() {
  FenceOffTimedPasses();
  DeleteRotationTimerQueue();
  CloseLogFile();
  FreeLogSettings();
  CloseMutex();
  EndSession();
  return 0;
}

uint32_t RotateLoggerForEverRunningProcess(const char* logDirectory, const char* fileName,
                                           int32_t maxFiles, int32_t sizeThreshold) {
  if (fileName == nullptr) return KT_ERROR_INVALID_PARAMETER;
  std::string directory;
  uint32_t result = RotationDirectory(logDirectory, &directory);
  if (result != 0) return result;
  std::string liveFile = directory + fileName;
  LogInfo("RotateLoggerForEverRunningProcess : cSfileName : %s \n", liveFile.c_str());
  if (CheckLogSizeReached(liveFile.c_str(), sizeThreshold) == 0) return 0;
  std::string names = fileName;  // cut up in place by the rotation
  return RotateSpecificLogs(directory.c_str(), names.data(), maxFiles, sizeThreshold,
                            kTimedRotation);
}

int CheckLogSizeReached(const char* filePath, int32_t sizeThreshold) {
  if (filePath == nullptr) return 0;
  PlFile* file = nullptr;
  bool opened = PlCreateFile(filePath, kReadWrite, kShareAll, PL_OPEN_EXISTING,
                             PL_FILE_FLAG_BACKUP_SEMANTICS, &file);
  uint32_t error = PlGetLastError();
  if (!opened) {
    LogError("CheckLogSizeReached : Unable to get the file handle \n");
    LogSystemErrorMessage(static_cast<int32_t>(error));
  }
  int64_t size = 0;
  bool sized = opened && PlGetFileSize(file, &size);
  if (!sized) {
    if (opened) error = PlGetLastError();
    size = 0;
    LogError("CheckLogSizeReached : Error occurred in getting the size %d \n",
             static_cast<int>(error));
  }
  if (opened) PlCloseFile(file);
  LogInfo("CheckLogSizeReached : The log file size of %s is given by %ld \n", filePath,
          static_cast<long>(size));
  if (size < sizeThreshold) {
    LogDebug("CheckLogSizeReached : The size is less the required size \n");
    return 0;
  }
  LogInfo("CheckLogSizeReached : The size is greater than the given size .........\n");
  return 1;
}

uint32_t RotateSpecificLogs(const char* logDirectory, char* fileNames, int32_t maxFiles,
                            int32_t sizeThreshold, int32_t mode) {
  LogInfo("\n @@@@@@@@@@@@@@@Inside RotateSpecificLogs Method @@@@@@@@@@@@@\n");
  std::string directory;
  if (logDirectory != nullptr) {
    directory = logDirectory;
  } else {
    char* installDir = nullptr;
    uint32_t result = ReadAgentInstallDir(&installDir);
    if (result != 0) {
      free(installDir);
      printf("RotateSpecificLogs : Unable to get the agent installed directory %d \n",
             static_cast<int>(result));
      fflush(stdout);
      return result;
    }
    directory = std::string(installDir) + "logs\\";
    free(installDir);
  }
  char* cursor = nullptr;
  for (char* name = NextToken(fileNames, ";", &cursor); name != nullptr;
       name = NextToken(nullptr, ";", &cursor))
    RotateOneLog(directory, name, maxFiles, sizeThreshold, mode);
  LogInfo("\n @@@@@@@@@@@@@@@ End of RotateSpecificLogs Method with error code %d @@@@@@@@@@@@@\n",
          0);
  return 0;
}

int FindNoOfRepeatedFileNames(const char* directory, const char* stem) {
  LogDebug("@@@@@@@@@@@@Inside FindNoOfRepeatedFileNames Method @@@@@@@@@\n");
  int result = -1;
  if (directory != nullptr && stem != nullptr) {
    std::string pattern = std::string(directory) + "\\" + stem + "*.*";
    LogInfo(
        "FindNoOfRepeatedFileNames : Successfully allocated szFormattedPath and the value is %s  "
        ".\n",
        pattern.c_str());
    PlFindData data;
    PlFindHandle* search = nullptr;
    bool found = PlFindFirstFile(pattern.c_str(), &data, &search);
    uint32_t error = PlGetLastError();
    LogInfo("FindNoOfRepeatedFileNames : Successfully finded out first file  %d  .\n",
            static_cast<int>(PlFindHandleValue(search)));
    if (found) {
      result = CountSearchEntries(directory, search, &data);
    } else {
      LogErrorCode(static_cast<int32_t>(error));
      LogError("FindNumberOfRepeatedFileNames : Unable to find the files/folder.\n");
    }
  }
  LogInfo("FindNoOfRepeatedFileNames : Going to Free the allocated memory in this method.\n");
  LogDebug(
      "@@@@@@@@@@@@End of FindNoOfRepeatedFileNames Method with return value of No of file count : "
      "%d\t  @@@@@@@@@\n",
      result);
  return result;
}

char* GetBackupFileName(const char* directory, const char* fileName, int n) {
  if (directory == nullptr || fileName == nullptr) return nullptr;
  return HeapCopy(BackupName(directory, fileName, n));
}

int GetFileSizeByName(const char* path, int64_t* size) {
  if (path == nullptr || size == nullptr) return 0;
  PlFile* file = nullptr;
  if (!PlCreateFile(path, PL_READ_CONTROL, kShareAll, PL_OPEN_EXISTING, PL_FILE_ATTRIBUTE_NORMAL,
                    &file))
    return 0;
  bool read = PlGetFileSize(file, size);
  uint32_t error = PlGetLastError();
  PlCloseFile(file);
  PlSetLastError(error);
  return read ? 1 : 0;
}

void SetLoggerTestHooksForTesting(const LoggerTestHooks* hooks) {
  RotationGate& gate = Gate();
  std::lock_guard<std::mutex> guard(gate.mutex);
  gate.hooks = hooks != nullptr ? *hooks : LoggerTestHooks{};
}
