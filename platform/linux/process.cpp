// Child processes on Linux: started with posix_spawn from a Windows-style command line, each in
// a process group of its own; waited for through a pidfd (or by polling where the kernel has
// none); terminated with SIGKILL to the whole group. Also the process's current directory.
//
// Owns the PlProcess records (one per started child, reaping it and keeping its wait status)
// and a process-wide list of children whose record was closed while they still ran, which later
// calls reap so that they do not stay behind as zombies.
//
// A Linux exit status holds 8 bits: a child's exit code is its status 0-255, or 128 + the signal
// number when a signal other than our own termination ended it.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/linux/cmdline.h"

struct PlProcess {
  pid_t pid = -1;
  int pidfd = -1;  // -1 when the kernel offers no pidfd: waits poll instead
  std::mutex mutex;
  bool ended = false;        // reaped (or reaped by someone else: statusKnown false)
  bool statusKnown = false;
  int status = 0;            // the wait status when statusKnown
  bool terminated = false;   // PlTerminateProcess stopped it
  uint32_t terminationCode = 0;
};

namespace {

// How long PlTerminateProcess waits for a killed child to be gone before it answers anyway.
constexpr uint32_t kTerminationReapMilliseconds = 5000;
// Longest pause between two looks at a child when no pidfd is available.
constexpr uint32_t kLongestPollPause = 50;

std::mutex g_orphansMutex;
std::vector<pid_t> g_orphans;  // children whose record was closed before they ended

// Reaps every closed child that has ended since.
void ReapOrphans() {
  std::lock_guard<std::mutex> guard(g_orphansMutex);
  auto ended = [](pid_t pid) {
    int status;
    pid_t result;
    do {
      result = waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    return result != 0;  // reaped, or no longer our child
  };
  g_orphans.erase(std::remove_if(g_orphans.begin(), g_orphans.end(), ended), g_orphans.end());
}

void AddOrphan(pid_t pid) {
  std::lock_guard<std::mutex> guard(g_orphansMutex);
  try {
    g_orphans.push_back(pid);
  } catch (const std::bad_alloc&) {
    // Without memory the child stays a zombie once it ends; nothing else is lost.
  }
}

// Reaps the child when it has ended; the caller holds process->mutex.
bool ReapIfEnded(PlProcess* process) {
  if (process->ended) return true;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(process->pid, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return false;
  process->ended = true;
  // A child that is no longer ours (SIGCHLD ignored, or reaped elsewhere) ended unseen.
  process->statusKnown = result == process->pid;
  process->status = status;
  return true;
}

bool HasEnded(PlProcess* process) {
  std::lock_guard<std::mutex> guard(process->mutex);
  return ReapIfEnded(process);
}

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

PlWaitResult WaitForEnd(PlProcess* process, uint32_t milliseconds) {
  bool forever = milliseconds == PL_INFINITE;
  bool usePidfd = process->pidfd >= 0;
  uint64_t deadline = PlMonotonicMilliseconds() + milliseconds;
  for (uint32_t pause = 1;; pause = std::min(pause * 2, kLongestPollPause)) {
    if (HasEnded(process)) return PL_WAIT_OBJECT_0;
    uint64_t now = PlMonotonicMilliseconds();
    if (!forever && now >= deadline) return PL_WAIT_TIMEOUT;
    uint64_t remaining = forever ? UINT64_MAX : deadline - now;
    if (usePidfd) {
      pollfd watch = {process->pidfd, POLLIN, 0};
      int timeout = forever ? -1 : static_cast<int>(std::min<uint64_t>(remaining, INT_MAX));
      int ready = poll(&watch, 1, timeout);
      if (ready < 0 && errno != EINTR) {
        PlSetLastErrorFromErrno(errno);
        return PL_WAIT_FAILED;
      }
      // A pidfd that poll refuses would wake it at once forever: look by polling instead.
      if (ready > 0 && (watch.revents & (POLLERR | POLLNVAL)) != 0) usePidfd = false;
    } else {
      PlSleep(static_cast<uint32_t>(std::min<uint64_t>(remaining, pause)));
    }
  }
}

// A path the system can use: "\" separates components as "/" does when the path as written
// does not exist.
std::string ResolvePath(const char* path) {
  std::string resolved(path);
  if (resolved.find('\\') == std::string::npos || access(path, F_OK) == 0) return resolved;
  std::replace(resolved.begin(), resolved.end(), '\\', '/');
  return resolved;
}

// The Windows code for a failed change into a directory: a path that names a file gives the
// "directory name is invalid" code, as it does on Windows.
uint32_t DirectoryError(const std::string& path, int errnoValue) {
  struct stat info;
  if (errnoValue == ENOTDIR && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    return KT_ERROR_DIRECTORY;
  }
  return PlErrorFromErrno(errnoValue);
}

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Why a named file cannot be run, found before starting it: posix_spawn reports the same
// reasons, but only where the C library can see the child's exec fail (not under every
// emulator or C library). A file in a format the system cannot run is still reported by
// posix_spawn itself.
uint32_t CheckProgramFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return PlErrorFromErrno(errno);
  if (!S_ISREG(info.st_mode)) return KT_ERROR_ACCESS_DENIED;
  if (access(path.c_str(), X_OK) != 0) return PlErrorFromErrno(errno);
  return KT_ERROR_SUCCESS;
}

// The file to run for a program name: a name with a path separator as it stands, any other
// searched on PATH (2 when no executable file of that name is there).
uint32_t FindProgram(const std::string& name, std::string* path) {
  if (name.empty()) return KT_ERROR_FILE_NOT_FOUND;
  if (name.find_first_of("/\\") != std::string::npos) {
    *path = ResolvePath(name.c_str());
    return CheckProgramFile(*path);
  }
  const char* searchPath = getenv("PATH");
  std::string directories = searchPath != nullptr ? searchPath : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = directories.find(':', start);
    std::string directory = directories.substr(start, end == std::string::npos ? end : end - start);
    std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (IsExecutableFile(candidate)) {
      *path = candidate;
      return KT_ERROR_SUCCESS;
    }
    if (end == std::string::npos) return KT_ERROR_FILE_NOT_FOUND;
    start = end + 1;
  }
}

// Owners of the posix_spawn attribute objects.
struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() { posix_spawnattr_init(&attr); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

struct SpawnFileActions {
  posix_spawn_file_actions_t actions;
  SpawnFileActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// The child gets a process group of its own, an empty signal mask and default signal
// dispositions (nothing of the parent's signal set-up is meant for it), no standard input and
// none of the parent's other descriptors beyond standard output and error.
int ConfigureSpawn(SpawnAttributes* spawn, SpawnFileActions* files, const std::string* directory) {
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  int result = posix_spawnattr_setflags(
      &spawn->attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (result == 0) result = posix_spawnattr_setpgroup(&spawn->attr, 0);
  if (result == 0) result = posix_spawnattr_setsigmask(&spawn->attr, &none);
  if (result == 0) result = posix_spawnattr_setsigdefault(&spawn->attr, &all);
  if (result == 0) {
    result = posix_spawn_file_actions_addopen(&files->actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (result == 0 && directory != nullptr) {
    result = posix_spawn_file_actions_addchdir_np(&files->actions, directory->c_str());
  }
  if (result == 0) result = posix_spawn_file_actions_addclosefrom_np(&files->actions, 3);
  return result;
}

uint32_t SpawnCommandLine(const char* commandLine, const char* workingDirectory, pid_t* pid) {
  std::vector<std::string> words = plcmd::SplitCommandLine(commandLine);
  if (words.empty()) return KT_ERROR_FILE_NOT_FOUND;
  std::string program;
  uint32_t found = FindProgram(words[0], &program);
  if (found != KT_ERROR_SUCCESS) return found;

  std::string directory;
  if (workingDirectory != nullptr) {
    directory = ResolvePath(workingDirectory);
    struct stat info;
    if (stat(directory.c_str(), &info) != 0) return DirectoryError(directory, errno);
    if (!S_ISDIR(info.st_mode)) return KT_ERROR_DIRECTORY;
  }

  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  SpawnAttributes spawn;
  SpawnFileActions files;
  int result = ConfigureSpawn(&spawn, &files, workingDirectory != nullptr ? &directory : nullptr);
  if (result == 0) {
    result = posix_spawn(pid, program.c_str(), &files.actions, &spawn.attr, argv.data(), environ);
  }
  return result == 0 ? KT_ERROR_SUCCESS : PlErrorFromErrno(result);
}

}  // namespace

bool PlCreateProcess(char* commandLine, const char* workingDirectory, uint32_t creationFlags,
                     const PlStartupInfo* startup, PlProcess** process) {
  // Windows' window and error-mode flags have nothing to act on here.
  (void)creationFlags;
  (void)startup;
  if (process != nullptr) *process = nullptr;
  if (commandLine == nullptr || process == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_PARAMETER);
    return false;
  }
  ReapOrphans();
  try {
    pid_t pid = -1;
    uint32_t result = SpawnCommandLine(commandLine, workingDirectory, &pid);
    if (result != KT_ERROR_SUCCESS) {
      PlSetLastError(result);
      return false;
    }
    PlProcess* started = new (std::nothrow) PlProcess;
    if (started == nullptr) {
      // Keep the child from becoming a zombie nobody reaps; it runs on unwatched.
      AddOrphan(pid);
      PlSetLastError(KT_ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    started->pid = pid;
    started->pidfd = OpenPidfd(pid);
    *process = started;
    return true;
  } catch (const std::bad_alloc&) {
    PlSetLastError(KT_ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

PlWaitResult PlWaitForProcess(PlProcess* process, uint32_t milliseconds) {
  if (process == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_HANDLE);
    return PL_WAIT_FAILED;
  }
  return WaitForEnd(process, milliseconds);
}

bool PlTerminateProcess(PlProcess* process, uint32_t exitCode) {
  if (process == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_HANDLE);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(process->mutex);
    if (ReapIfEnded(process)) {
      // As on Windows, a process that has already ended can no longer be terminated.
      PlSetLastError(KT_ERROR_ACCESS_DENIED);
      return false;
    }
    // The child is not reaped, so its pid (and group id) cannot belong to anyone else yet.
    bool groupKilled = kill(-process->pid, SIGKILL) == 0;
    bool childKilled = kill(process->pid, SIGKILL) == 0;
    if (!groupKilled && !childKilled) {
      PlSetLastErrorFromErrno(errno);
      return false;
    }
    process->terminated = true;
    process->terminationCode = exitCode;
  }
  WaitForEnd(process, kTerminationReapMilliseconds);
  return true;
}

bool PlGetExitCodeProcess(PlProcess* process, uint32_t* exitCode) {
  if (process == nullptr || exitCode == nullptr) {
    PlSetLastError(process == nullptr ? KT_ERROR_INVALID_HANDLE : KT_ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard<std::mutex> guard(process->mutex);
  bool ended = ReapIfEnded(process);
  if (process->terminated) {
    *exitCode = process->terminationCode;
  } else if (!ended) {
    *exitCode = PL_STILL_ACTIVE;
  } else if (!process->statusKnown) {
    PlSetLastError(KT_ERROR_INVALID_HANDLE);
    return false;
  } else if (WIFEXITED(process->status)) {
    *exitCode = static_cast<uint32_t>(WEXITSTATUS(process->status));
  } else {
    *exitCode = 128u + static_cast<uint32_t>(WTERMSIG(process->status));
  }
  return true;
}

void PlCloseProcess(PlProcess* process) {
  if (process == nullptr) return;
  if (!HasEnded(process)) AddOrphan(process->pid);
  if (process->pidfd >= 0) close(process->pidfd);
  delete process;
  ReapOrphans();
}

uint32_t PlGetCurrentDirectory(uint32_t bufferSize, char* buffer) {
  std::string directory;
  try {
    for (size_t capacity = 4096;; capacity *= 2) {
      directory.resize(capacity);
      if (getcwd(directory.data(), capacity) != nullptr) break;
      if (errno != ERANGE) {
        PlSetLastErrorFromErrno(errno);
        return 0;
      }
    }
  } catch (const std::bad_alloc&) {
    PlSetLastError(KT_ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  size_t length = strlen(directory.c_str());
  if (buffer == nullptr || length >= bufferSize) return static_cast<uint32_t>(length + 1);
  memcpy(buffer, directory.c_str(), length + 1);
  return static_cast<uint32_t>(length);
}

bool PlSetCurrentDirectory(const char* path) {
  if (path == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_PARAMETER);
    return false;
  }
  try {
    std::string resolved = ResolvePath(path);
    if (chdir(resolved.c_str()) == 0) return true;
    PlSetLastError(DirectoryError(resolved, errno));
  } catch (const std::bad_alloc&) {
    PlSetLastError(KT_ERROR_NOT_ENOUGH_MEMORY);
  }
  return false;
}
