// The process-wide log writer.
//
// Owns the one open log stream (gv_logFilePtr), its file name, directory, full path, level and
// the one-byte lock token whose address is the log's lock in the lock list. Lines carry a local
// timestamp with milliseconds, the writing thread's id and a tag; each line is written and flushed
// whole under the lock token, so lines of different threads never interleave. Every "\n" of a
// message is stored as CR LF, the line end shared with the agent's other tools.
#pragma once

#include <cstdint>
#include <cstdio>

#define KT_PRINTF_FORMAT(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))

extern FILE* gv_logFilePtr;

bool SetLogDefaults();
bool ConfigureLog(const char* fileName, const char* logDirectory, uint32_t level);
bool SetLogFileName(const char* name);
bool SetLogDirectory(const char* directory);
void SetLogLevel(uint32_t level);
bool SetLogFilePtr(FILE* stream);
void CreateLogLock();
void FreeLogLock();

bool OpenNewLogFile();
bool OpenLogFileForAppend();
void CloseLogFile();
void FreeLogSettings();
int OpenAgentLog(const char* fileName, const char* logDirectory, int openMode);

void LogInfo(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
void LogError(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
void LogDebug(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
void LogTrace(const char* format, ...) KT_PRINTF_FORMAT(1, 2);

char* GetLogTimeStamp();
int MakeDirectory(const char* path);
int MakeDirectoryTree(const char* path);

// The address whose lock in the lock list guards the log's lines, or null while no token exists.
// Log rotation holds it while it copies and truncates the live file.
const void* GetLogLockToken();

// Read access to the writer's settings (null when unset).
const char* GetLogFullPath();
uint8_t GetLogLevel();

// The data store's root directory; the writer places its log under "<root>/logs" when no log
// directory is set. SetTesselRoot stores it; null clears it.
void SetLogRootDirectory(const char* root);
const char* GetLogRootDirectory();
