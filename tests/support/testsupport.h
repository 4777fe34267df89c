// Helpers shared by the test suites: temporary directories, whole-file reads, registry fixtures
// and a log opened into a temporary directory.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kttest {

// Owns a block from malloc/calloc (the library's texts and records) and frees it.
struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};
template <typename T>
using CBlock = std::unique_ptr<T, FreeDeleter>;

// A one-shot signal between threads. Wait gives up after a generous bound, so that a broken
// component fails its test instead of hanging it; no test measures time with it.
class Signal {
 public:
  // Notifies under the lock, so that a waiter that returns and destroys the signal cannot race
  // with the notification.
  void Raise() {
    std::lock_guard<std::mutex> guard(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(120), [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// A message as the log file stores it: every "\n" becomes CR LF.
std::string AsLogged(const std::string& message);

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The source tree the tests read their sample and seed files from: KT_SOURCE_DIR, else the
// working directory.
std::string SourceDir();

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// The bytes as printable text for a failure message: printable ASCII as it is, any other byte as
// "\xNN".
std::string DescribeBytes(const std::string& bytes);

// Splits a log file's text into lines at CR LF.
std::vector<std::string> SplitCrLfLines(const std::string& text);

// Points KT_REGISTRY_FILE at a registry file for the life of the object (restores the old value).
class RegistryFixture {
 public:
  explicit RegistryFixture(const std::string& path, const std::string& content);
  ~RegistryFixture();

 private:
  std::string old_;
  bool hadOld_;
};

// A registry file text with the agent key and the given values (already in .reg syntax, such as
// "\"KTAgentLogLevel\"=dword:00000004").
std::string AgentRegistryText(const std::vector<std::string>& valueLines);

// Opens the process log as "<dir>/<name>" at the given level for the life of the object and
// closes it (with its settings) at the end.
class ScopedTestLog {
 public:
  ScopedTestLog(const std::string& directory, const std::string& name, unsigned level);
  ~ScopedTestLog();
  std::string path() const { return path_; }
  std::string Contents() const;
  // True when the log holds this tag and message ("[ERROR] text\n"), in its stored form.
  bool Holds(const std::string& tagAndMessage) const;

 private:
  std::string path_;
};

}  // namespace kttest
