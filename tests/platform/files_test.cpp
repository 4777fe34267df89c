// Tests of the file services: dispositions and their error codes, 64-bit sizes, truncation in
// place under an appending writer, copies that never leave a half-written target, deletes,
// directory creation, and directory search with the system's wildcard rules.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/testsupport.h"

namespace {

using kttest::FileExists;
using kttest::ReadWholeFile;
using kttest::TempDir;
using kttest::WriteWholeFile;

const uint32_t kReadWrite = PL_GENERIC_READ | PL_GENERIC_WRITE;
const uint32_t kShareAll = PL_FILE_SHARE_READ | PL_FILE_SHARE_WRITE | PL_FILE_SHARE_DELETE;

// Every name in a directory, "." and ".." left out.
std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The names a search yields, in its order; empty with *error set when it fails.
std::vector<std::string> Search(const std::string& pattern, uint32_t* error) {
  std::vector<std::string> names;
  PlFindData data;
  PlFindHandle* search = nullptr;
  // When the first call fails, the handle must stay null and no names are produced.
  if (!PlFindFirstFile(pattern.c_str(), &data, &search)) {
    *error = PlGetLastError();
    EXPECT_EQ(search, nullptr);
    return names;
  }
  // The first entry comes from PlFindFirstFile, and each further entry from PlFindNextFile.
  do names.push_back(data.fileName);
  while (PlFindNextFile(search, &data));
  *error = PlGetLastError();
  EXPECT_TRUE(PlFindClose(search));
  return names;
}

class FilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.file(name); }
  // The same path written with backslashes, as the agent's code writes them.
  std::string WindowsPath(const std::string& name) const { return dir_.path() + "\\" + name; }

  TempDir dir_;
};

// ---- Opening -------------------------------------------------------------------------------

struct OpenCase {
  const char* label;
  bool fileExists;
  uint32_t access;
  uint32_t disposition;
  bool opens;
  uint32_t error;           // when it does not open
  const char* contentAfter; // null: no file afterwards
};

TEST_F(FilesTest, DispositionsOpenCreateOrTruncateAsTheSystemDoes) {
  // Each case starts with the file removed and, where fileExists says so, rewritten with "data".
  // Truncating with read-only access is an invalid parameter and leaves the data, as does an
  // unknown disposition such as 9.
  const OpenCase cases[] = {
      {"open existing", true, kReadWrite, PL_OPEN_EXISTING, true, 0, "data"},
      {"open missing", false, kReadWrite, PL_OPEN_EXISTING, false, KT_ERROR_FILE_NOT_FOUND, nullptr},
      {"attributes only", true, 0, PL_OPEN_EXISTING, true, 0, "data"},
      {"truncate existing", true, kReadWrite, PL_TRUNCATE_EXISTING, true, 0, ""},
      {"truncate missing", false, kReadWrite, PL_TRUNCATE_EXISTING, false, KT_ERROR_FILE_NOT_FOUND, nullptr},
      {"truncate read-only access", true, PL_GENERIC_READ, PL_TRUNCATE_EXISTING, false,
       KT_ERROR_INVALID_PARAMETER, "data"},
      {"create new over existing", true, kReadWrite, PL_CREATE_NEW, false, KT_ERROR_FILE_EXISTS, "data"},
      {"create new", false, kReadWrite, PL_CREATE_NEW, true, 0, ""},
      {"create always over existing", true, kReadWrite, PL_CREATE_ALWAYS, true, 0, ""},
      {"open always existing", true, kReadWrite, PL_OPEN_ALWAYS, true, 0, "data"},
      {"open always missing", false, kReadWrite, PL_OPEN_ALWAYS, true, 0, ""},
      {"unknown disposition", true, kReadWrite, 9, false, KT_ERROR_INVALID_PARAMETER, "data"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = Path("file.txt");
    // This clears the previous case's file, and the result is ignored when none exists.
    std::remove(path.c_str());
    if (c.fileExists) WriteWholeFile(path, "data");
    PlFile* file = nullptr;
    bool opened = PlCreateFile(WindowsPath("file.txt").c_str(), c.access, kShareAll,
                               c.disposition, PL_FILE_ATTRIBUTE_NORMAL, &file);
    EXPECT_EQ(opened, c.opens);
    if (opened) {
      EXPECT_EQ(PlGetLastError(), 0u);
      EXPECT_TRUE(PlCloseFile(file));
    } else {
      EXPECT_EQ(PlGetLastError(), c.error);
      EXPECT_EQ(file, nullptr);
    }
    EXPECT_EQ(FileExists(path), c.contentAfter != nullptr);
    if (c.contentAfter != nullptr) {
      EXPECT_EQ(ReadWholeFile(path), c.contentAfter);
    }
  }
}

TEST_F(FilesTest, MissingDirectoryOnThePathIsPathNotFound) {
  PlFile* file = nullptr;
  // A missing directory on the path reports path not found, not file not found.
  EXPECT_FALSE(PlCreateFile(WindowsPath("nodir\\file.txt").c_str(), kReadWrite, kShareAll,
                            PL_OPEN_EXISTING, 0, &file));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, DirectoryOpensOnlyWithBackupSemanticsAndReadsAsEmpty) {
  mkdir(Path("sub").c_str(), 0755);
  WriteWholeFile(Path("sub/inner.txt"), "content");
  PlFile* file = nullptr;
  // Without backup semantics a directory is refused even with access 0. Truncating it is refused
  // even with the flag.
  EXPECT_FALSE(PlCreateFile(Path("sub").c_str(), kReadWrite, kShareAll, PL_OPEN_EXISTING, 0, &file));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_ACCESS_DENIED);
  EXPECT_FALSE(PlCreateFile(Path("sub").c_str(), 0, kShareAll, PL_OPEN_EXISTING, 0, &file));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_ACCESS_DENIED);
  EXPECT_FALSE(PlCreateFile(Path("sub").c_str(), kReadWrite, kShareAll, PL_TRUNCATE_EXISTING,
                            PL_FILE_FLAG_BACKUP_SEMANTICS, &file));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_ACCESS_DENIED);

  // Opening existing with the flag succeeds, the directory reports size 0, and its contents stay
  // untouched.
  ASSERT_TRUE(PlCreateFile(Path("sub").c_str(), kReadWrite, kShareAll, PL_OPEN_EXISTING,
                           PL_FILE_FLAG_BACKUP_SEMANTICS, &file));
  int64_t size = -1;
  EXPECT_TRUE(PlGetFileSize(file, &size));
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(PlCloseFile(file));
  EXPECT_EQ(ReadWholeFile(Path("sub/inner.txt")), "content");
}

TEST_F(FilesTest, FifoIsRefusedWithoutBlocking) {
  // Opening a FIFO for reading normally waits for a writer, so the call must refuse it with access
  // denied instead of waiting.
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  PlFile* file = nullptr;
  EXPECT_FALSE(PlCreateFile(Path("pipe").c_str(), PL_GENERIC_READ, kShareAll, PL_OPEN_EXISTING,
                            PL_FILE_FLAG_BACKUP_SEMANTICS, &file));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_ACCESS_DENIED);
}

TEST_F(FilesTest, SizeIsSixtyFourBit) {
  const int64_t fiveGiB = int64_t{5} << 30;
  FILE* sparse = fopen(Path("big.bin").c_str(), "w");
  ASSERT_NE(sparse, nullptr);
  // ftruncate makes a sparse file without writing any data. 5 << 30 is more than 32 bits can hold,
  // so the size only comes through if it is 64-bit.
  ASSERT_EQ(ftruncate(fileno(sparse), fiveGiB), 0);
  fclose(sparse);
  PlFile* file = nullptr;
  ASSERT_TRUE(PlCreateFile(Path("big.bin").c_str(), 0, kShareAll, PL_OPEN_EXISTING, 0, &file));
  int64_t size = 0;
  EXPECT_TRUE(PlGetFileSize(file, &size));
  EXPECT_EQ(size, fiveGiB);
  PlCloseFile(file);
}

// The log writer appends through a stream that stays open; a truncation must empty that same
// file so that the writer's next line lands at its start.
TEST_F(FilesTest, TruncationInPlaceLetsAnAppendingStreamCarryOn) {
  // In "a+" mode every write goes to the current end of the file, wherever the stream's position
  // is.
  FILE* writer = fopen(Path("live.log").c_str(), "a+");
  ASSERT_NE(writer, nullptr);
  fputs("before the truncation\n", writer);
  fflush(writer);
  struct stat before;
  stat(Path("live.log").c_str(), &before);

  PlFile* file = nullptr;
  ASSERT_TRUE(PlCreateFile(WindowsPath("live.log").c_str(), kReadWrite, kShareAll,
                           PL_TRUNCATE_EXISTING, PL_FILE_ATTRIBUTE_NORMAL, &file));
  PlCloseFile(file);
  fputs("after\n", writer);
  fflush(writer);
  fclose(writer);

  struct stat after;
  stat(Path("live.log").c_str(), &after);
  // An unchanged inode shows the file was emptied in place, not replaced, so the writer's "after"
  // landed at offset 0.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(ReadWholeFile(Path("live.log")), "after\n");
}

TEST_F(FilesTest, InvalidHandlesAndArgumentsAreRefused) {
  // A null file or search handle is reported as an invalid handle, and a null path as an invalid
  // parameter.
  EXPECT_FALSE(PlCloseFile(nullptr));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_INVALID_HANDLE);
  int64_t size = 0;
  EXPECT_FALSE(PlGetFileSize(nullptr, &size));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_INVALID_HANDLE);
  PlFile* file = nullptr;
  EXPECT_FALSE(PlCreateFile(nullptr, 0, 0, PL_OPEN_EXISTING, 0, &file));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(PlFindClose(nullptr));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_INVALID_HANDLE);
  // A null search handle has the value -1.
  EXPECT_EQ(PlFindHandleValue(nullptr), -1);
}

// ---- Copying -------------------------------------------------------------------------------

TEST_F(FilesTest, CopyCreatesOrReplacesTheTargetWithTheWholeContent) {
  // The marker at the end is lost by any copy that stops early.
  std::string content(200000, 'x');
  content += "end";
  WriteWholeFile(Path("source.log"), content);
  ASSERT_TRUE(PlCopyFile(WindowsPath("source.log").c_str(), WindowsPath("new.log").c_str(), false));
  EXPECT_EQ(ReadWholeFile(Path("new.log")), content);

  WriteWholeFile(Path("old.log"), "old content that is longer than the new one");
  WriteWholeFile(Path("short.log"), "short");
  // A shorter source replacing a longer target must leave no tail of the old content. The copy
  // must also leave no extra files in the directory.
  ASSERT_TRUE(PlCopyFile(Path("short.log").c_str(), Path("old.log").c_str(), false));
  EXPECT_EQ(ReadWholeFile(Path("old.log")), "short");
  EXPECT_EQ(ReadWholeFile(Path("short.log")), "short");
  EXPECT_EQ(DirectoryNames(dir_.path()),
            (std::vector<std::string>{"new.log", "old.log", "short.log", "source.log"}));
}

struct CopyFailureCase {
  const char* label;
  const char* source;
  const char* target;
  bool failIfExists;
  uint32_t error;
};

TEST_F(FilesTest, FailedCopyLeavesBothFilesAsTheyWere) {
  // Copying a file onto itself is a sharing violation.
  const CopyFailureCase cases[] = {
      {"target exists and may not be replaced", "a.log", "b.log", true, KT_ERROR_FILE_EXISTS},
      {"missing source", "missing.log", "b.log", false, KT_ERROR_FILE_NOT_FOUND},
      {"source in a missing directory", "nodir/a.log", "b.log", false, KT_ERROR_PATH_NOT_FOUND},
      {"target in a missing directory", "a.log", "nodir/b.log", false, KT_ERROR_PATH_NOT_FOUND},
      {"source is a directory", "dir", "b.log", false, KT_ERROR_ACCESS_DENIED},
      {"target is a directory", "a.log", "dir", false, KT_ERROR_ACCESS_DENIED},
      {"copy onto itself", "a.log", "a.log", false, KT_ERROR_SHARING_VIOLATION},
  };
  for (const CopyFailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case uses a fresh directory. Afterwards both files must be unchanged, there must be no
    // extra names, and "dir" must still be empty.
    TempDir dir;
    WriteWholeFile(dir.file("a.log"), "source content");
    WriteWholeFile(dir.file("b.log"), "target content");
    mkdir(dir.file("dir").c_str(), 0755);
    EXPECT_FALSE(PlCopyFile(dir.file(c.source).c_str(), dir.file(c.target).c_str(), c.failIfExists));
    EXPECT_EQ(PlGetLastError(), c.error);
    EXPECT_EQ(ReadWholeFile(dir.file("a.log")), "source content");
    EXPECT_EQ(ReadWholeFile(dir.file("b.log")), "target content");
    EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"a.log", "b.log", "dir"}));
    EXPECT_TRUE(DirectoryNames(dir.file("dir")).empty());
  }
}

// A file size limit makes writes fail as a full disk does.
TEST_F(FilesTest, CopyThatRunsOutOfSpaceKeepsTheOldTargetAndLeavesNoPartialFile) {
  WriteWholeFile(Path("big.log"), std::string(64 * 1024, 'b'));
  WriteWholeFile(Path("backup.log"), "previous backup");
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // SIGXFSZ is ignored so that a write over the limit fails with an error instead of ending the
  // process.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // 16 KiB is a quarter of the 64 KiB source, so the copy fails partway through.
  limited.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  bool copied = PlCopyFile(Path("big.log").c_str(), Path("backup.log").c_str(), false);
  uint32_t error = PlGetLastError();
  // The limit and the handler are restored before the expectations run, so a failing expectation
  // cannot leave them in place.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(copied);
  EXPECT_EQ(error, KT_ERROR_DISK_FULL);
  // The old backup must survive, and no partial or temporary file may remain next to it.
  EXPECT_EQ(ReadWholeFile(Path("backup.log")), "previous backup");
  EXPECT_EQ(DirectoryNames(dir_.path()), (std::vector<std::string>{"backup.log", "big.log"}));
}

// ---- Deleting and creating directories -----------------------------------------------------

TEST_F(FilesTest, DeleteRemovesFilesAndRefusesDirectories) {
  WriteWholeFile(Path("gone.log"), "x");
  EXPECT_TRUE(PlDeleteFile(WindowsPath("gone.log").c_str()));
  EXPECT_FALSE(FileExists(Path("gone.log")));

  // Deleting the same file again reports file not found, while a missing directory on the path
  // reports path not found.
  EXPECT_FALSE(PlDeleteFile(Path("gone.log").c_str()));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(PlDeleteFile(Path("nodir/gone.log").c_str()));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_PATH_NOT_FOUND);

  mkdir(Path("dir").c_str(), 0755);
  // A directory is refused with access denied and stays in place.
  EXPECT_FALSE(PlDeleteFile(Path("dir").c_str()));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_ACCESS_DENIED);
  EXPECT_TRUE(std::filesystem::is_directory(Path("dir")));
}

TEST_F(FilesTest, CreateDirectoryReportsExistingAndMissingParent) {
  EXPECT_TRUE(PlCreateDirectory(WindowsPath("logs").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(Path("logs")));
  EXPECT_FALSE(PlCreateDirectory(Path("logs").c_str()));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_ALREADY_EXISTS);
  // The backslashes act as separators here, and the parents a and a\b are missing.
  EXPECT_FALSE(PlCreateDirectory(Path("a\\b\\c").c_str()));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_PATH_NOT_FOUND);
}

// ---- Directory search ----------------------------------------------------------------------

struct SearchCase {
  const char* pattern;
  std::vector<std::string> expected;  // in the search's order
};

TEST_F(FilesTest, WildcardsMatchAsTheSystemsSearchDoes) {
  for (const char* name : {"ktprereqhandler.log", "ktprereqhandler1.log", "KTPrereqHandler2.LOG",
                           "ktprereqhandler", "ktprereqhandler.log.old", "xktprereqhandler.log",
                           "a.txt", "a1.txt", "ab1.txt", "README"})
    WriteWholeFile(Path(name), "x");
  // A directory whose name ends in .log must appear in searches just like the files.
  mkdir(Path("ktprereqhandler3.log").c_str(), 0755);

  // Matching ignores case. "*" and "*.*" match everything, including "." and ".." and names
  // without a dot. "?" matches zero or one character, so "a?.txt" takes a.txt but not ab1.txt.
  // "*." matches names without an extension, and "*.log" does not match ".log.old". The expected
  // order is by name ignoring case, with "." and ".." first.
  const SearchCase cases[] = {
      {"*.*",
       {".", "..", "a.txt", "a1.txt", "ab1.txt", "ktprereqhandler", "ktprereqhandler.log",
        "ktprereqhandler.log.old", "ktprereqhandler1.log", "KTPrereqHandler2.LOG",
        "ktprereqhandler3.log", "README", "xktprereqhandler.log"}},
      {"*",
       {".", "..", "a.txt", "a1.txt", "ab1.txt", "ktprereqhandler", "ktprereqhandler.log",
        "ktprereqhandler.log.old", "ktprereqhandler1.log", "KTPrereqHandler2.LOG",
        "ktprereqhandler3.log", "README", "xktprereqhandler.log"}},
      {"ktprereqhandler*.*",
       {"ktprereqhandler", "ktprereqhandler.log", "ktprereqhandler.log.old", "ktprereqhandler1.log",
        "KTPrereqHandler2.LOG", "ktprereqhandler3.log"}},
      {"KTPREREQHANDLER?.LOG", {"ktprereqhandler.log", "ktprereqhandler1.log", "KTPrereqHandler2.LOG",
                                "ktprereqhandler3.log"}},
      {"*.log",
       {"ktprereqhandler.log", "ktprereqhandler1.log", "KTPrereqHandler2.LOG",
        "ktprereqhandler3.log", "xktprereqhandler.log"}},
      {"a?.txt", {"a.txt", "a1.txt"}},
      {"*.", {".", "..", "ktprereqhandler", "README"}},
      {"readme", {"README"}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    uint32_t error = 0;
    EXPECT_EQ(Search(WindowsPath(c.pattern), &error), c.expected);
    // Every complete search ends on no-more-files.
    EXPECT_EQ(error, KT_ERROR_NO_MORE_FILES);
  }
}

TEST_F(FilesTest, SearchReportsEntryKindAndSize) {
  WriteWholeFile(Path("file.log"), "12345");
  mkdir(Path("folder.log").c_str(), 0755);
  PlFindData data;
  PlFindHandle* search = nullptr;
  // In the literal, the escaped pair yields two backslashes, so a doubled separator must be
  // accepted too.
  ASSERT_TRUE(PlFindFirstFile((dir_.path() + "\\\\f*.log").c_str(), &data, &search));
  // A live search handle has a positive value.
  EXPECT_GT(PlFindHandleValue(search), 0);
  EXPECT_STREQ(data.fileName, "file.log");
  EXPECT_EQ(data.fileSize, 5u);
  EXPECT_EQ(data.fileAttributes & PL_FILE_ATTRIBUTE_DIRECTORY, 0u);
  ASSERT_TRUE(PlFindNextFile(search, &data));
  EXPECT_STREQ(data.fileName, "folder.log");
  EXPECT_NE(data.fileAttributes & PL_FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(PlFindNextFile(search, &data));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_NO_MORE_FILES);
  // Once the search is exhausted, further calls keep failing with the same code.
  EXPECT_FALSE(PlFindNextFile(search, &data));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_NO_MORE_FILES);
  PlFindClose(search);
}

TEST_F(FilesTest, SearchFailuresCarryTheSystemsCodes) {
  WriteWholeFile(Path("plain.txt"), "x");
  struct Failure {
    std::string pattern;
    uint32_t error;
  };
  // No match is file not found. A missing directory, or a file used as a directory, is path not
  // found. An empty pattern is file not found. A wildcard in the directory part is an invalid
  // name.
  const Failure failures[] = {
      {WindowsPath("nothing*.*"), KT_ERROR_FILE_NOT_FOUND},
      {WindowsPath("missing\\*.*"), KT_ERROR_PATH_NOT_FOUND},
      {WindowsPath("plain.txt\\*.*"), KT_ERROR_PATH_NOT_FOUND},
      {WindowsPath(""), KT_ERROR_FILE_NOT_FOUND},
      {WindowsPath("m*\\*.*"), KT_ERROR_INVALID_NAME},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.pattern);
    uint32_t error = 0;
    EXPECT_TRUE(Search(f.pattern, &error).empty());
    EXPECT_EQ(error, f.error);
  }
}

}  // namespace
