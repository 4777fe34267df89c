// The process-wide log writer: settings, opening and closing, and the four line writers.
//
// Owns gv_logFilePtr and the settings texts (file name, directory, full path), the level and the
// one-byte lock token whose address locks the log in the lock list. The data store's root
// directory, which only chooses where the log goes, is kept here as well.
#include "agent/logging/logwriter.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/locklist.h"
#include "platform/clock.h"
#include "platform/cstreams.h"
#include "platform/sync.h"

FILE* gv_logFilePtr = nullptr;

namespace {

char* logFileName = nullptr;
char* logDirectory = nullptr;
char* logFullPath = nullptr;
char* logRootDirectory = nullptr;
uint8_t logLevel = 0;
char* logLockToken = nullptr;

const char kDefaultLogFileName[] = "tessel.log";
const uint8_t kDefaultLogLevel = 3;
const char kDefaultLogDirectory[] = "../logs";

enum LogThreshold : uint8_t { kInfo = 1, kError = 2, kDebug = 3, kTrace = 4 };

void ReleaseText(char** text) {
  free(*text);
  *text = nullptr;
}

// A new copy of text in *out (released with free); false with *out null when memory runs out.
// Written here rather than taken from the string utilities, which log through this writer.
bool CopyText(char** out, const char* text) {
  size_t size = strlen(text) + 1;
  *out = static_cast<char*>(malloc(size));
  if (*out == nullptr) return false;
  memcpy(*out, text, size);
  return true;
}

// Text mode on the agent's platform stores every "\n" as CR LF; the log format keeps that. The
// text is copied in runs between line feeds, so a line costs one copy however long it is.
void AppendWithCrLf(std::string* out, const char* text, size_t length) {
  const char* end = text + length;
  while (text < end) {
    size_t left = static_cast<size_t>(end - text);
    const char* feed = static_cast<const char*>(memchr(text, '\n', left));
    if (feed == nullptr) {
      out->append(text, left);
      return;
    }
    out->append(text, static_cast<size_t>(feed - text));
    out->append("\r\n", 2);
    text = feed + 1;
  }
}

// "YYYY-MM-DD hh:mm:ss:mmm" of the local time, in a buffer of the caller's: every log line has one,
// so it costs no allocation.
struct TimeStampText {
  char text[48];
};

TimeStampText FormatTimeStamp() {
  PlLocalTime now;
  PlGetLocalTime(&now);
  TimeStampText stamp;
  snprintf(stamp.text, sizeof stamp.text, "%d-%02d-%02d %02d:%02d:%02d:%03d", now.year, now.month,
           now.day, now.hour, now.minute, now.second, now.milliseconds);
  return stamp;
}

// Items 1 to 7 of a line: "[ <timestamp> ] [ <thread id> ] <tag> ".
std::string LinePrefix(const char* timeStamp, const char* tag, size_t messageLength) {
  std::string prefix;
  prefix.reserve(64 + messageLength + messageLength / 8);
  prefix += "[ ";
  prefix += timeStamp;
  prefix += " ] [ ";
  prefix += std::to_string(PlGetCurrentThreadId());
  prefix += " ] ";
  prefix += tag;
  prefix += ' ';
  return prefix;
}

// Most messages fit the stack buffer and are formatted once; a longer one is formatted again into
// a string of its exact length.
std::string FormatMessage(const char* format, va_list arguments) {
  char shortText[512];
  va_list copy;
  va_copy(copy, arguments);
  int length = vsnprintf(shortText, sizeof shortText, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  if (static_cast<size_t>(length) < sizeof shortText) {
    return std::string(shortText, static_cast<size_t>(length));
  }
  std::string message(static_cast<size_t>(length) + 1, '\0');
  vsnprintf(message.data(), message.size(), format, arguments);
  message.resize(static_cast<size_t>(length));
  return message;
}

void WriteRaw(const std::string& text) {
  fwrite(text.data(), 1, text.size(), gv_logFilePtr);
  fflush(gv_logFilePtr);
}

// The open and close lines are written at every level and without the lock: they mark the
// boundaries of the file's life, when no other writer may be active.
void WriteBoundaryLine(const char* label, const char* timeStamp) {
  std::string message = std::string(label) + timeStamp + "\n";
  std::string line = LinePrefix(timeStamp, "[INFO]", message.size());
  AppendWithCrLf(&line, message.data(), message.size());
  WriteRaw(line);
}

void WriteLine(uint8_t threshold, const char* tag, const char* format, va_list arguments) {
  if (gv_logFilePtr == nullptr) return;
  if (logLevel == 0 || logLevel < threshold) return;
  if (logLockToken == nullptr) return;
  const void* token = logLockToken;
  std::string message = FormatMessage(format, arguments);
  LockListGuard guard(token);
  std::string line = LinePrefix(FormatTimeStamp().text, tag, message.size());
  AppendWithCrLf(&line, message.data(), message.size());
  WriteRaw(line);
}

bool JoinPath(const char* directory, const char* name, char** path) {
  std::string joined = std::string(directory) + "/" + name;
  return CopyText(path, joined.c_str());
}

// Chooses the file's place (log directory, else the store root's logs, else ../logs) and makes
// its directory; a directory that cannot be made shows up as a failed open.
bool ChooseLogPath(char** path) {
  if (logDirectory != nullptr) {
    MakeDirectoryTree(logDirectory);
    return JoinPath(logDirectory, logFileName, path);
  }
  if (logRootDirectory != nullptr) {
    std::string logs = std::string(logRootDirectory) + "/logs";
    MakeDirectoryTree(logs.c_str());
    return JoinPath(logs.c_str(), logFileName, path);
  }
  MakeDirectory(kDefaultLogDirectory);
  return JoinPath(kDefaultLogDirectory, logFileName, path);
}

// Every write must go to the current end of the file, also after rotation has truncated it in
// place; a stream opened with "w" would go on writing at its old offset and leave a hole of zero
// bytes. So a new log is emptied with "w" and then written through an appending stream.
FILE* OpenStreamForAppending(const char* path, bool truncate) {
  if (truncate) {
    FILE* emptied = PlOpenStream(path, "w");
    if (emptied == nullptr) return nullptr;
    fclose(emptied);
  }
  return PlOpenStream(path, "a+");
}

bool OpenLogFile(bool truncate) {
  if (gv_logFilePtr != nullptr) {
    LogTrace("gv_logFilePtr already Set\n");
    return true;
  }
  if (logFileName == nullptr) return false;
  char* path = nullptr;
  if (!ChooseLogPath(&path)) return false;
  free(logFullPath);
  logFullPath = path;
  FILE* stream = OpenStreamForAppending(logFullPath, truncate);
  if (stream == nullptr) return false;
  gv_logFilePtr = stream;
  WriteBoundaryLine("Log open time: ", FormatTimeStamp().text);
  return true;
}

bool ReplaceText(char** target, const char* text) {
  if (text == nullptr) return false;
  char* copy = nullptr;
  if (!CopyText(&copy, text)) return false;
  free(*target);
  *target = copy;
  return true;
}

}  // namespace

bool SetLogDefaults() {
  if (gv_logFilePtr != nullptr) {
    logLevel = kDefaultLogLevel;
    return true;
  }
  if (logFileName != nullptr) return true;
  if (!CopyText(&logFileName, kDefaultLogFileName)) return false;
  CreateLogLock();
  ReleaseText(&logDirectory);
  ReleaseText(&logFullPath);
  logLevel = kDefaultLogLevel;
  return true;
}

bool ConfigureLog(const char* fileName, const char* directory, uint32_t level) {
  if (fileName == nullptr || directory == nullptr) return false;
  ReleaseText(&logFileName);
  ReleaseText(&logDirectory);
  if (!CopyText(&logFileName, fileName)) return false;
  if (!CopyText(&logDirectory, directory)) return false;
  logLevel = static_cast<uint8_t>(level & 0xFF);
  return true;
}

bool SetLogFileName(const char* name) { return ReplaceText(&logFileName, name); }

bool SetLogDirectory(const char* directory) { return ReplaceText(&logDirectory, directory); }

void SetLogLevel(uint32_t level) { logLevel = static_cast<uint8_t>(level & 0xFF); }

bool SetLogFilePtr(FILE* stream) {
  if (stream == nullptr) return false;
  gv_logFilePtr = stream;
  return true;
}

void CreateLogLock() {
  free(logLockToken);
  logLockToken = static_cast<char*>(calloc(1, 1));
}

void FreeLogLock() { ReleaseText(&logLockToken); }

bool OpenNewLogFile() { return OpenLogFile(true); }

bool OpenLogFileForAppend() { return OpenLogFile(false); }

void CloseLogFile() {
  if (gv_logFilePtr != nullptr) {
    WriteBoundaryLine("Log close time: ", FormatTimeStamp().text);
    fclose(gv_logFilePtr);
  }
  gv_logFilePtr = nullptr;
}

void FreeLogSettings() {
  ReleaseText(&logFileName);
  ReleaseText(&logDirectory);
  ReleaseText(&logFullPath);
  FreeLogLock();
}

void LogInfo(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteLine(kInfo, "[INFO]", format, arguments);
  va_end(arguments);
}

void LogError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteLine(kError, "[ERROR]", format, arguments);
  va_end(arguments);
}

void LogDebug(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteLine(kDebug, "[DEBUG]", format, arguments);
  va_end(arguments);
}

void LogTrace(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteLine(kTrace, "[TRACE]", format, arguments);
  va_end(arguments);
}

char* GetLogTimeStamp() {
  char* text = nullptr;
  CopyText(&text, FormatTimeStamp().text);
  return text;
}

int MakeDirectory(const char* path) { return PlMakeDirectory(path); }

int MakeDirectoryTree(const char* path) {
  const int kExists = 17;
  const int kParentMissing = 2;
  int result = MakeDirectory(path);
  if (result == kExists) return 1;
  if (result != kParentMissing) return result;
  // Only "/" separates levels here; a backslash path names one level.
  std::string parent(path);
  while (!parent.empty() && parent.back() == '/') parent.pop_back();
  size_t cut = parent.rfind('/');
  if (cut == std::string::npos) return kParentMissing;
  parent.resize(cut);
  if (parent.empty()) return kParentMissing;
  int parentResult = MakeDirectoryTree(parent.c_str());
  if (parentResult != 0) return parentResult;
  return MakeDirectory(path);
}

const void* GetLogLockToken() { return logLockToken; }

const char* GetLogFullPath() { return logFullPath; }

uint8_t GetLogLevel() { return logLevel; }

void SetLogRootDirectory(const char* root) {
  if (root == nullptr) {
    ReleaseText(&logRootDirectory);
    return;
  }
  ReplaceText(&logRootDirectory, root);
}

const char* GetLogRootDirectory() { return logRootDirectory; }
