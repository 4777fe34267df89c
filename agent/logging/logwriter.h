// The process-wide log writer.
//
// Owns the one open log stream (gv_logFilePtr), its file name, directory, full path, level and
// the one-byte lock token whose address is the log's lock in the lock list. Lines carry a local
// timestamp with milliseconds, the writing thread's id and a tag; each line is written and flushed
// whole under the lock token, so lines of different threads never interleave. Every "\n" of a
// message is stored as CR LF, the line end shared with the agent's other tools.
//
// Every failure is silent: the writers write nothing and the open operations answer false. The
// settings may change while the file is open; they take effect at the next open. Opening, closing
// and the settings take no lock: the owner of the log stops other writing threads before it
// closes the log or releases its settings. The agent's own log, at the registry's level, is opened
// by OpenAgentLog (agentlog.h).
#pragma once

#include <cstdint>
#include <cstdio>

#define KT_PRINTF_FORMAT(formatIndex, firstArg) \
  __attribute__((format(printf, formatIndex, firstArg)))

// The open log stream, or null while the writer is closed (then every writer call is silent).
extern FILE* gv_logFilePtr;

// ---- Settings --------------------------------------------------------------------------------

// With a file open: sets level 3 and changes nothing else. With no file open and no name set:
// name "tessel.log", a fresh lock token, no directory, no full path, level 3. With a name set but
// no file open: changes nothing. False only when the name cannot be stored.
bool SetLogDefaults();
// Replaces the name and the directory with copies of fileName and logDirectory and stores the low
// 8 bits of level (256 acts as 0). False, changing nothing, when either text is null; false when a
// copy cannot be made, after the old texts are gone (the name or directory is then unset).
bool ConfigureLog(const char* fileName, const char* logDirectory, uint32_t level);
// Replace one setting with a copy of the text. False, keeping the old setting, when the text is
// null or cannot be copied.
bool SetLogFileName(const char* name);
bool SetLogDirectory(const char* directory);
// Stores the low 8 bits of level: 0 writes no line, 1 [INFO], 2 adds [ERROR], 3 adds [DEBUG],
// 4 and above add [TRACE]. The open and close lines are written at every level.
void SetLogLevel(uint32_t level);
// Adopts an open stream as the log; the writer closes it in CloseLogFile. False for null.
bool SetLogFilePtr(FILE* stream);
// Releases any previous lock token and makes a new one (none when memory runs out: then no line
// is written). FreeLogLock releases it; the writers stay silent until a new one exists.
void CreateLogLock();
void FreeLogLock();

// ---- Opening and closing ---------------------------------------------------------------------

// Open the log truncated (OpenNewLogFile) or keeping its content (OpenLogFileForAppend); either
// way every write goes to the file's current end, also after rotation has truncated it in place.
// The path is "<directory>/<name>" when a directory is set, else "<root>/logs/<name>" when the
// data store's root is set, else "../logs/<name>"; that directory is created first (only the
// last level of "../logs"). True when the file was opened and its open line written, or when a
// file was open already ([TRACE] "gv_logFilePtr already Set\n"; nothing changes). False when no
// name is set, the path cannot be stored or the file cannot be opened; the writer stays closed and
// the full path keeps the path that was tried.
bool OpenNewLogFile();
bool OpenLogFileForAppend();
// Writes the close line when a file is open, closes the stream and clears gv_logFilePtr. Harmless
// when the writer is closed.
void CloseLogFile();
// Releases the name, directory, full path and lock token; the writers stay silent until
// SetLogDefaults runs again. The level and the data store's root stay.
void FreeLogSettings();

// ---- Writers ---------------------------------------------------------------------------------

// Format the message printf-style and write one line when a file is open, a lock token exists and
// the level admits the tag: LogInfo from level 1, LogError from 2, LogDebug from 3, LogTrace from
// 4. The message is written as given; it carries its own "\n".
void LogInfo(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
void LogError(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
void LogDebug(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
void LogTrace(const char* format, ...) KT_PRINTF_FORMAT(1, 2);

// ---- Helpers ---------------------------------------------------------------------------------

// A new text "%d-%02d-%02d %02d:%02d:%02d:%03d" of the local time (release with free), or null
// when memory runs out.
char* GetLogTimeStamp();
// Creates one directory: 0 when created, else the C run time's error number (17 when it exists,
// 2 when its parent is missing).
int MakeDirectory(const char* path);
// Creates a directory and its missing parents, which only "/" separates: 0 when created, 1 when
// it existed, else the first error number met (2 when a missing parent has no "/" before it).
int MakeDirectoryTree(const char* path);

// The address whose lock in the lock list guards the log's lines, or null while no token exists.
// Log rotation holds it while it copies and truncates the live file.
const void* GetLogLockToken();

// Read access to the writer's settings: the path of the last open attempt (null when unset, owned
// by the writer, valid until the next open or FreeLogSettings) and the level.
const char* GetLogFullPath();
uint8_t GetLogLevel();

// The data store's root directory; the writer places its log under "<root>/logs" when no log
// directory is set. SetTesselRoot stores a copy (kept when the copy cannot be made); null clears
// it. GetLogRootDirectory answers the writer's copy or null.
void SetLogRootDirectory(const char* root);
const char* GetLogRootDirectory();
