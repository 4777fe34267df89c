// Linux side of the file services: Windows dispositions and error codes over POSIX calls, copies
// that replace their target only when complete, and directory search with the system's wildcard
// rules evaluated here.
//
// Owns the records behind PlFile and PlFindHandle and the counter that numbers searches.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"

// fd is owned and closed by PlCloseFile; isDirectory is set only when backup semantics let a
// directory through, and makes PlGetFileSize answer 0.
struct PlFile {
  int fd;
  bool isDirectory;
};

struct PlFindEntry {
  std::string name;
  uint32_t attributes;
  uint64_t size;
};

// A search is a sorted snapshot taken by PlFindFirstFile: next indexes the entry PlFindNextFile
// reports, so later changes to the directory are not seen; value only numbers the search for logs.
struct PlFindHandle {
  std::vector<PlFindEntry> entries;
  size_t next;
  int32_t value;
};

// This bound is what lets FillFindData copy a name and its terminator without checking its length.
static_assert(sizeof(dirent::d_name) <= sizeof(PlFindData::fileName),
              "every Linux file name fits a search entry");

namespace {

// Both separators become "/", e.g. "logs\\run/a.txt" gives "logs/run/a.txt"; POSIX calls already
// treat a doubled "/" as one.
std::string NativePath(const char* path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

// Records code as the last error and answers false, so failure paths can return it directly.
bool Fail(uint32_t code) {
  PlSetLastError(code);
  return false;
}

// The directory that holds the last component of path ("." for a bare name).
std::string ParentOf(const std::string& path) {
  // Trailing separators are dropped first, so "a/b/" gives "a", "/x" gives "/", and "/" stays "/".
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  size_t cut = trimmed.rfind('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return trimmed.substr(0, cut);
}

bool IsDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The system tells a missing file (2) from a missing directory on its way (3).
uint32_t ErrorForPath(int errnoValue, const std::string& path) {
  // Example: opening "a/b/c" when "a/b" is missing gives 3; when only "c" is missing, the errno's
  // mapped code.
  if (errnoValue == ENOENT && !IsDirectory(ParentOf(path))) return KT_ERROR_PATH_NOT_FOUND;
  return PlErrorFromErrno(errnoValue);
}

bool FailForPath(int errnoValue, const std::string& path) {
  return Fail(ErrorForPath(errnoValue, path));
}

// ---- Opening -------------------------------------------------------------------------------

bool DispositionFlags(uint32_t disposition, int* flags) {
  // An unknown disposition answers false, which PlCreateFile reports as 87.
  switch (disposition) {
    case PL_CREATE_NEW: *flags = O_CREAT | O_EXCL; return true;
    case PL_CREATE_ALWAYS: *flags = O_CREAT | O_TRUNC; return true;
    case PL_OPEN_EXISTING: *flags = 0; return true;
    case PL_OPEN_ALWAYS: *flags = O_CREAT; return true;
    case PL_TRUNCATE_EXISTING: *flags = O_TRUNC; return true;
    default: return false;
  }
}

// No data right falls back to read-only, so attribute-only opens that create or truncate still get
// a descriptor.
int AccessFlags(uint32_t access) {
  bool read = (access & PL_GENERIC_READ) != 0;
  bool write = (access & PL_GENERIC_WRITE) != 0;
  if (read && write) return O_RDWR;
  if (write) return O_WRONLY;
  return O_RDONLY;
}

// O_NONBLOCK keeps a FIFO at the path from blocking the open; such a file is refused afterwards.
int OpenFlags(uint32_t access, uint32_t disposition, int dispositionFlags) {
  const int common = O_CLOEXEC | O_NONBLOCK;
  bool dataAccess = (access & (PL_GENERIC_READ | PL_GENERIC_WRITE)) != 0;
  // O_PATH needs no read permission and the kernel ignores the access and creation flags with it;
  // it cannot create, so only PL_OPEN_EXISTING uses it. A directory opened this way does not fail
  // with EISDIR and is judged by AdoptDescriptor.
  if (!dataAccess && disposition == PL_OPEN_EXISTING) return common | O_PATH;
  return common | AccessFlags(access) | dispositionFlags;
}

bool AdoptDescriptor(int fd, bool allowDirectory, PlFile** file) {
  struct stat status;
  // Takes ownership of fd: every failure closes it, and errno is saved first because close may
  // change it.
  if (fstat(fd, &status) != 0) {
    int saved = errno;
    close(fd);
    return Fail(PlErrorFromErrno(saved));
  }
  bool isDirectory = S_ISDIR(status.st_mode);
  // A FIFO, device or socket opened without blocking is closed here with 5, as is a directory
  // unless allowDirectory.
  if ((isDirectory && !allowDirectory) || (!isDirectory && !S_ISREG(status.st_mode))) {
    close(fd);
    return Fail(KT_ERROR_ACCESS_DENIED);
  }
  *file = new PlFile{fd, isDirectory};
  PlSetLastError(KT_ERROR_SUCCESS);
  return true;
}

// A directory refuses data access for writing; with backup semantics it is opened for its
// attributes instead, as long as the disposition does not ask to create or truncate it.
bool OpenDirectory(const std::string& path, uint32_t disposition, bool backupSemantics,
                   PlFile** file) {
  // PL_CREATE_NEW, PL_CREATE_ALWAYS and PL_TRUNCATE_EXISTING on a directory answer 5 even with
  // backup semantics.
  bool openOnly = disposition == PL_OPEN_EXISTING || disposition == PL_OPEN_ALWAYS;
  if (!backupSemantics || !openOnly) return Fail(KT_ERROR_ACCESS_DENIED);
  // Reopened read-only, since the write access or creation that drew EISDIR cannot apply to a
  // directory.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailForPath(errno, path);
  return AdoptDescriptor(fd, true, file);
}

// ---- Copying -------------------------------------------------------------------------------

bool WriteAll(int fd, const char* data, size_t length) {
  // Loops because write may take only part of the buffer or be interrupted; on failure errno is
  // left for the caller.
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

bool CopyContent(int from, int to) {
  // Copies in 64 KiB pieces; read answering 0 ends the copy successfully, and on a read or write
  // failure errno holds the cause.
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(got))) return false;
  }
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  // A negative fd, as from a failed open, is never closed.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close (and so the last write-back) succeeded.
  bool CloseNow() {
    // fd_ is cleared before closing so the destructor cannot close the number a second time, even
    // when close fails.
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// The checks the system makes on a copy's target before it writes anything.
bool CheckCopyTarget(const std::string& target, const struct stat& source, bool failIfExists) {
  struct stat status;
  if (stat(target.c_str(), &status) != 0) {
    // A missing target is fine only when its directory exists; otherwise FailForPath gives 3.
    if (errno == ENOENT && IsDirectory(ParentOf(target))) return true;
    return FailForPath(errno, target);
  }
  // failIfExists is checked before identity, so copying a file onto itself with it answers 80
  // rather than 32.
  if (failIfExists) return Fail(KT_ERROR_FILE_EXISTS);
  // Same device and inode means source and target are one file, whether by the same name or
  // another link.
  if (status.st_dev == source.st_dev && status.st_ino == source.st_ino)
    return Fail(KT_ERROR_SHARING_VIOLATION);
  // A directory or other non-regular target answers 5, as does a target the caller may not write.
  if (!S_ISREG(status.st_mode)) return Fail(KT_ERROR_ACCESS_DENIED);
  if (access(target.c_str(), W_OK) != 0) return Fail(KT_ERROR_ACCESS_DENIED);
  return true;
}

// Writes source's content into a fresh hidden file beside target and answers its path.
bool WriteCopyBesideTarget(int source, mode_t mode, const std::string& target,
                           std::string* copyPath) {
  // The temporary file sits in the target's directory so the final rename or link stays on one
  // file system; mkostemp fills in the X's with a unique suffix and creates the file exclusively.
  std::string temp = ParentOf(target) + "/.ktcopy-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return FailForPath(errno, temp);
  Descriptor out(fd);
  bool written = CopyContent(source, out.get());
  // errno is saved straight after each step, before unlink or later calls can overwrite it.
  int saved = errno;
  if (written) {
    // The mask keeps the permission, set-id and sticky bits of st_mode and drops its file-type
    // bits.
    fchmod(out.get(), mode & 07777);
    // A failed close may report a failed write-back, so it counts as a failed copy.
    written = out.CloseNow();
    saved = errno;
  }
  if (!written) {
    // Any failure removes the partial copy, leaving the target untouched.
    unlink(temp.c_str());
    return Fail(PlErrorFromErrno(saved));
  }
  *copyPath = temp;
  return true;
}

bool PutCopyInPlace(const std::string& copyPath, const std::string& target, bool failIfExists) {
  // With failIfExists a hard link is made, which fails with EEXIST if a target appeared since
  // CheckCopyTarget; otherwise rename replaces any target in one step. After a link the temporary
  // name is always removed, since the target holds its own link; after rename, only on failure.
  int result = failIfExists ? link(copyPath.c_str(), target.c_str())
                            : rename(copyPath.c_str(), target.c_str());
  int saved = errno;
  if (failIfExists || result != 0) unlink(copyPath.c_str());
  if (result == 0) return true;
  if (saved == EEXIST && failIfExists) return Fail(KT_ERROR_FILE_EXISTS);
  return FailForPath(saved, target);
}

// ---- Directory search ----------------------------------------------------------------------

// Pattern tokens: a byte value, or one of the system's wildcard kinds.
enum : int {
  // Wildcard tokens start at 256 so they never collide with a literal token, which is an
  // upper-cased byte 0-255.
  kAnyRun = 256,      // "*"
  kRunToLastDot,      // "*" before "."
  kOneOrNone,         // "?"
  kDotOrEnd,          // "." before a wildcard or at the end
};

std::vector<int> TokenizePattern(const std::string& pattern) {
  std::vector<int> tokens;
  // "*.*" becomes a single "*" so it also matches names without any dot.
  if (pattern == "*.*") return {kAnyRun};
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    // Example: "stem*.*" gives S, T, E, M, kRunToLastDot, kDotOrEnd, kAnyRun; a "." followed by a
    // literal stays a literal.
    if (c == '*')
      tokens.push_back(next == '.' ? kRunToLastDot : kAnyRun);
    else if (c == '?')
      tokens.push_back(kOneOrNone);
    else if (c == '.' && (next == '*' || next == '?' || next == '\0'))
      tokens.push_back(kDotOrEnd);
    else
      tokens.push_back(std::toupper(static_cast<unsigned char>(c)));
  }
  return tokens;
}

// Matches by dynamic programming over (token, name position), so no pattern can make the search
// slow.
class NameMatcher {
 public:
  // Keeps references to tokens and name, so both must outlive the matcher; memo_ has one cell per
  // (token, name position) pair.
  NameMatcher(const std::vector<int>& tokens, const std::string& name)
      : tokens_(tokens),
        name_(name),
        lastDot_(name.rfind('.')),
        memo_((tokens.size() + 1) * (name.size() + 1), kUnknown) {}

  bool Matches() { return Match(0, 0); }

 private:
  enum : int8_t { kUnknown = -1, kNo = 0, kYes = 1 };

  bool Match(size_t t, size_t n) {
    // Each cell is computed at most once, so the work is bounded by (tokens + 1) × (name length +
    // 1).
    int8_t& known = memo_[t * (name_.size() + 1) + n];
    if (known == kUnknown) known = Compute(t, n) ? kYes : kNo;
    return known == kYes;
  }

  bool Compute(size_t t, size_t n) {
    bool atEnd = n == name_.size();
    // Tokens used up: a match only if the name is used up too.
    if (t == tokens_.size()) return atEnd;
    switch (tokens_[t]) {
      case kAnyRun:
        return Match(t + 1, n) || (!atEnd && Match(t, n + 1));
      case kRunToLastDot:
        // The run may not take the name's last ".", so the following "." lines up with it; with no
        // dot lastDot_ is npos and the run is unbounded. Example: "*.c" matches "a.b.c" with the
        // run taking "a.b".
        return Match(t + 1, n) || (!atEnd && n != lastDot_ && Match(t, n + 1));
      case kOneOrNone:
        // At the end or at a ".", "?" matches nothing, so "a?.txt" matches "a.txt".
        if (atEnd || name_[n] == '.') return Match(t + 1, n);
        return Match(t + 1, n + 1);
      case kDotOrEnd:
        // At the end of the name the dot matches nothing, so "stem*.*" still matches "stem".
        if (atEnd) return Match(t + 1, n);
        return name_[n] == '.' && Match(t + 1, n + 1);
      default:
        // Both sides are upper-cased, so letter case does not matter.
        return !atEnd && std::toupper(static_cast<unsigned char>(name_[n])) == tokens_[t] &&
               Match(t + 1, n + 1);
    }
  }

  const std::vector<int>& tokens_;
  const std::string& name_;
  size_t lastDot_;
  std::vector<int8_t> memo_;
};

std::string UpperCase(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

// "." and ".." first, the rest by upper-case name.
bool ComesBefore(const PlFindEntry& a, const PlFindEntry& b) {
  // "." sorts before ".." by length; other names compare by upper-case form, and std::sort is not
  // stable, so "b" and "B" come in no fixed order.
  if (IsDotEntry(a.name) != IsDotEntry(b.name)) return IsDotEntry(a.name);
  if (IsDotEntry(a.name)) return a.name.size() < b.name.size();
  return UpperCase(a.name) < UpperCase(b.name);
}

// Describes one entry; false when it vanished since the directory was read.
bool DescribeEntry(int directoryFd, const char* name, PlFindEntry* entry) {
  struct stat status;
  // AT_SYMLINK_NOFOLLOW describes a symbolic link itself, not its target. A name gone since
  // readdir (ENOENT) is dropped; any other stat failure keeps the entry with the defaults it was
  // made with.
  if (fstatat(directoryFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno != ENOENT;
  if (S_ISDIR(status.st_mode)) {
    entry->attributes = PL_FILE_ATTRIBUTE_DIRECTORY;
  } else {
    // Directories keep size 0.
    entry->size = static_cast<uint64_t>(status.st_size);
    // Only the owner's write bit decides read-only.
    entry->attributes =
        (status.st_mode & S_IWUSR) != 0 ? PL_FILE_ATTRIBUTE_NORMAL : PL_FILE_ATTRIBUTE_READONLY;
  }
  return true;
}

// Reads every entry of directory whose name matches; false with the last error set when the
// directory cannot be read.
bool ReadMatchingEntries(const std::string& directory, const std::vector<int>& tokens,
                         std::vector<PlFindEntry>* entries) {
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) {
    int saved = errno;
    // A missing directory answers 3, not 2.
    return Fail(saved == ENOENT ? KT_ERROR_PATH_NOT_FOUND : PlErrorFromErrno(saved));
  }
  std::unique_ptr<DIR, int (*)(DIR*)> closer(stream, closedir);
  for (;;) {
    // errno is cleared so a null from readdir can be told apart: at the end of the directory it
    // stays 0, on an error it is set.
    errno = 0;
    struct dirent* item = readdir(stream);
    if (item == nullptr) {
      if (errno != 0) return Fail(PlErrorFromErrno(errno));
      return true;
    }
    std::string name = item->d_name;
    // Names are matched before any stat, so entries that do not match cost no further system call.
    if (!NameMatcher(tokens, name).Matches()) continue;
    // Defaults kept when DescribeEntry cannot stat the entry for a reason other than its removal.
    PlFindEntry entry{name, PL_FILE_ATTRIBUTE_NORMAL, 0};
    if (DescribeEntry(dirfd(stream), item->d_name, &entry)) entries->push_back(entry);
  }
}

void FillFindData(const PlFindEntry& entry, PlFindData* data) {
  // Zeroing first leaves the unused tail of fileName at 0.
  memset(data, 0, sizeof *data);
  data->fileAttributes = entry.attributes;
  data->fileSize = entry.size;
  memcpy(data->fileName, entry.name.c_str(), entry.name.size() + 1);
}

int32_t NextSearchValue() {
  static std::atomic<uint32_t> counter{0};
  // The counter modulo 0x7FFFFFFE, plus 1, runs from 1 to 0x7FFFFFFE and then wraps, so a value is
  // never 0 or -1; the first search gets 1.
  return static_cast<int32_t>(1 + counter.fetch_add(1) % 0x7FFFFFFEu);
}

}  // namespace

bool PlCreateFile(const char* path, uint32_t access, uint32_t shareMode, uint32_t disposition,
                  uint32_t flagsAndAttributes, PlFile** file) {
  (void)shareMode;
  // *file is nulled before any check so every failure leaves it null.
  if (file != nullptr) *file = nullptr;
  int dispositionFlags = 0;
  if (path == nullptr || file == nullptr || !DispositionFlags(disposition, &dispositionFlags))
    return Fail(KT_ERROR_INVALID_PARAMETER);
  // Truncating needs write access, checked before the file is touched; shareMode is not used.
  if (disposition == PL_TRUNCATE_EXISTING && (access & PL_GENERIC_WRITE) == 0)
    return Fail(KT_ERROR_INVALID_PARAMETER);
  std::string native = NativePath(path);
  bool backupSemantics = (flagsAndAttributes & PL_FILE_FLAG_BACKUP_SEMANTICS) != 0;
  // 0666 applies only when a file is created and is narrowed by the umask.
  int fd = open(native.c_str(), OpenFlags(access, disposition, dispositionFlags), 0666);
  if (fd < 0) {
    int saved = errno;
    // EISDIR means the path is a directory and the flags asked for write access or creation;
    // read-only opens of a directory succeed and are judged by AdoptDescriptor.
    if (saved == EISDIR) return OpenDirectory(native, disposition, backupSemantics, file);
    // O_EXCL on any existing path, a directory included, answers 80.
    if (saved == EEXIST) return Fail(KT_ERROR_FILE_EXISTS);
    return FailForPath(saved, native);
  }
  // Without backup semantics, a directory reaching here is closed and refused with 5.
  return AdoptDescriptor(fd, backupSemantics, file);
}

bool PlGetFileSize(PlFile* file, int64_t* size) {
  if (file == nullptr) return Fail(KT_ERROR_INVALID_HANDLE);
  if (size == nullptr) return Fail(KT_ERROR_INVALID_PARAMETER);
  struct stat status;
  if (fstat(file->fd, &status) != 0) return Fail(PlErrorFromErrno(errno));
  *size = file->isDirectory ? 0 : static_cast<int64_t>(status.st_size);
  return true;
}

bool PlCloseFile(PlFile* file) {
  if (file == nullptr) return Fail(KT_ERROR_INVALID_HANDLE);
  // The record is freed, so the pointer must not be used afterwards.
  close(file->fd);
  delete file;
  return true;
}

bool PlCopyFile(const char* existing, const char* target, bool failIfExists) {
  if (existing == nullptr || target == nullptr) return Fail(KT_ERROR_INVALID_PARAMETER);
  std::string source = NativePath(existing);
  std::string destination = NativePath(target);
  // O_NONBLOCK keeps a FIFO source from blocking the open; the regular-file check below then
  // refuses it, and directories too, with 5.
  Descriptor in(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) return FailForPath(errno, source);
  struct stat status;
  if (fstat(in.get(), &status) != 0) return Fail(PlErrorFromErrno(errno));
  if (!S_ISREG(status.st_mode)) return Fail(KT_ERROR_ACCESS_DENIED);
  // Every check on the target comes before any write, and the new content is complete in a
  // temporary file before it takes the target's name.
  if (!CheckCopyTarget(destination, status, failIfExists)) return false;
  std::string copyPath;
  if (!WriteCopyBesideTarget(in.get(), status.st_mode, destination, &copyPath)) return false;
  return PutCopyInPlace(copyPath, destination, failIfExists);
}

bool PlDeleteFile(const char* path) {
  if (path == nullptr) return Fail(KT_ERROR_INVALID_PARAMETER);
  std::string native = NativePath(path);
  if (unlink(native.c_str()) != 0) return FailForPath(errno, native);
  return true;
}

bool PlCreateDirectory(const char* path) {
  if (path == nullptr) return Fail(KT_ERROR_INVALID_PARAMETER);
  std::string native = NativePath(path);
  if (mkdir(native.c_str(), 0777) == 0) return true;
  int saved = errno;
  // With mkdir, ENOENT means a missing parent, so it answers 3 directly.
  if (saved == ENOENT) return Fail(KT_ERROR_PATH_NOT_FOUND);
  return Fail(PlErrorFromErrno(saved));
}

bool PlFindFirstFile(const char* pattern, PlFindData* data, PlFindHandle** search) {
  if (search != nullptr) *search = nullptr;
  if (pattern == nullptr || data == nullptr || search == nullptr)
    return Fail(KT_ERROR_INVALID_PARAMETER);
  std::string native = NativePath(pattern);
  size_t cut = native.rfind('/');
  std::string directory = cut == std::string::npos ? std::string(".")
                          : cut == 0                ? std::string("/")
                                                    : native.substr(0, cut);
  std::string namePattern = cut == std::string::npos ? native : native.substr(cut + 1);
  // A pattern ending in a separator has no name part and answers 2.
  if (namePattern.empty()) return Fail(KT_ERROR_FILE_NOT_FOUND);
  if (directory.find_first_of("*?") != std::string::npos) return Fail(KT_ERROR_INVALID_NAME);
  // unique_ptr frees the handle on every failure until it is released to the caller.
  auto handle = std::make_unique<PlFindHandle>();
  if (!ReadMatchingEntries(directory, TokenizePattern(namePattern), &handle->entries)) return false;
  if (handle->entries.empty()) return Fail(KT_ERROR_FILE_NOT_FOUND);
  // Sorted after reading, since readdir gives no order.
  std::sort(handle->entries.begin(), handle->entries.end(), ComesBefore);
  FillFindData(handle->entries[0], data);
  handle->next = 1;
  handle->value = NextSearchValue();
  *search = handle.release();
  PlSetLastError(KT_ERROR_SUCCESS);
  return true;
}

bool PlFindNextFile(PlFindHandle* search, PlFindData* data) {
  if (search == nullptr) return Fail(KT_ERROR_INVALID_HANDLE);
  if (data == nullptr) return Fail(KT_ERROR_INVALID_PARAMETER);
  // The handle stays valid after 18; only PlFindClose frees it.
  if (search->next >= search->entries.size()) return Fail(KT_ERROR_NO_MORE_FILES);
  FillFindData(search->entries[search->next++], data);
  return true;
}

bool PlFindClose(PlFindHandle* search) {
  if (search == nullptr) return Fail(KT_ERROR_INVALID_HANDLE);
  delete search;
  return true;
}

int32_t PlFindHandleValue(const PlFindHandle* search) {
  return search == nullptr ? -1 : search->value;
}
