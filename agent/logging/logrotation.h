// The agent log's set-up, size-based rotation and close for one process.
//
// InitializeLogger finds the agent's logs directory from the registry, rotates the live log when
// it has reached its size threshold (copies to numbered backups, then truncates the live file in
// place so that the writer's append stream carries on), opens the log, and repeats the size check
// on a timer queue every period. CloseLogger ends all of it.
//
// Owns the process's install directory text, the rotation timer queue, the settings records
// handed to StartLogger, LoggerTimerMethod or LoggerTimerRoutine (kept for the life of the
// process, since a caller may still name one), and the gate that decides which passes run. One
// timer is armed at a time: arming a new one, by a session or by a caller's LoggerTimerMethod,
// replaces it, and a replaced timer that fires does nothing. CloseLogger ends the chain of passes
// whoever armed it, and waits for a pass in flight before it closes the log, so no pass ever
// touches the log or its lock token after CloseLogFile and FreeLogSettings; neither a timer armed
// before CloseLogger or before a new session, nor a record of an earlier session runs a pass.
#pragma once

#include <cstdint>

#include "platform/timerqueue.h"

// Rotation settings of one process.
struct LogRotationConfig {
  char* fileName;        // live log file name
  char* logDirectory;    // directory of the live file and its backups
  int32_t maxFiles;      // the live file plus maxFiles - 1 numbered backups
  int32_t sizeThreshold; // bytes at which the live file is rotated
  int32_t timerPeriod;   // milliseconds before each timed pass
  int32_t openMode;      // for OpenAgentLog: 2 truncates, anything else appends
  uint8_t useTimer;      // 1: a pass at start and every period; 0: one pass at start only
};

// Process-wide values: the install directory read by InitializeLogger (it ends with a separator),
// the rotation timer queue, and the most recently armed timer.
extern char* gv_agentInstallDir;
extern PlTimerQueue* gv_loggerTimerQueue;
extern PlTimer* gv_loggerTimer;

// A new record with the defaults ("computer.log" in logDirectory, 5 files, 2000000 bytes, 15
// minutes, append, timer on), or null when memory runs out. Hand it to StartLogger, which keeps
// it; release one that was never started with FreeLogRotationConfig.
LogRotationConfig* CreateLogRotationConfig(const char* logDirectory);
void FreeLogRotationConfig(LogRotationConfig* settings);

// 0, or the registry's code when the install directory cannot be read (then nothing is created).
uint32_t InitializeLogger(const char* fileName);
// Always 0.
int CloseLogger();
// Arms rotation for settings (the record is kept from now on) and opens the log: the result of
// OpenAgentLog.
int StartLogger(LogRotationConfig* settings);
// One rotation pass, then the next timer, on the session's queue or, without a session, on the
// default queue; the timer replaces the one armed so far and its passes go on until CloseLogger.
// 0, or the system's code when no timer could be armed (then no timed pass follows). Waits while
// a session is being started or closed, or a pass is running.
uint32_t LoggerTimerMethod(LogRotationConfig* settings);
// One timed pass for the settings record in parameter: its log lines, then LoggerTimerMethod.
// Does nothing for a record whose passes CloseLogger has ended (a record of an earlier session);
// LoggerTimerMethod or StartLogger with that record starts it again.
void LoggerTimerRoutine(void* parameter, bool timerFired);

// logDirectory null means the install directory's "logs". 0 when no rotation was needed.
uint32_t RotateLoggerForEverRunningProcess(const char* logDirectory, const char* fileName,
                                           int32_t maxFiles, int32_t sizeThreshold);
// 1 when the file's size is at least sizeThreshold; a file that cannot be opened counts as empty.
int CheckLogSizeReached(const char* filePath, int32_t sizeThreshold);
// Rotates each ";"-separated name of fileNames (cut up in place). mode 1: the timed rotation of a
// live log (copy, then truncate under the log's lock); mode 0: each file's own size decides and
// the file is moved (copy, then delete). 0, or the registry's code when logDirectory is null and
// the install directory cannot be read.
uint32_t RotateSpecificLogs(const char* logDirectory, char* fileNames, int32_t maxFiles,
                            int32_t sizeThreshold, int32_t mode);
// Directory entries matching "<directory>\<stem>*.*", or -1 when the search fails.
int FindNoOfRepeatedFileNames(const char* directory, const char* stem);
// New text (release with free): directory, "\", the name before its first ".log", n, ".log".
char* GetBackupFileName(const char* directory, const char* fileName, int n);
// Non-zero when the size was read into *size.
int GetFileSizeByName(const char* path, int64_t* size);

// Test seams: called, when set, right after a timed pass has been let in, and right after
// CloseLogger has fenced off new passes and before it waits for one in flight. Null clears them.
struct LoggerTestHooks {
  void (*timedPassAdmitted)(void* context);
  void (*closeWaitingForPass)(void* context);
  void* context;
};
void SetLoggerTestHooksForTesting(const LoggerTestHooks* hooks);
