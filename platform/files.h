// Files and directories as the agent's code expects them of the system: open with a disposition,
// 64-bit size, copy with overwrite, delete, create directory, and directory search with Windows
// wildcards.
//
// Paths may use "\\" or "/" between components; both separate them, and a doubled separator is
// harmless. Every call that fails records a Windows-numbered code as the calling thread's last
// error (platform/errors.h); a successful open records 0.
//
// Directory search compares names without regard to letter case and follows the wildcard rules
// of the system's own search: "*" matches any run of characters; "?" matches one character, or
// nothing at the end of the name or before a "."; a "." followed by a wildcard (or ending the
// pattern) matches a "." or the end of the name, so "stem*.*" matches every name that starts with
// stem, with or without an extension; "*" before a "." stops at the name's last "."; "*.*" and "*"
// match every name. The entries "." and ".." of the searched directory are reported first and are
// matched like any other name, so "*.*" counts them and "stem*.*" does not. Entries come in the
// order of their upper-case names.
#pragma once

#include <cstdint>

struct PlFile;
struct PlFindHandle;

// Access rights. No data access (0 or PL_READ_CONTROL) opens the file for its attributes only.
enum : uint32_t {
  PL_GENERIC_READ = 0x80000000u,
  PL_GENERIC_WRITE = 0x40000000u,
  PL_READ_CONTROL = 0x00020000u,
};

// Sharing allowed to other openers. Recorded for the interface's sake: the Linux implementation
// cannot refuse other openers, so it does not enforce them.
enum : uint32_t {
  PL_FILE_SHARE_READ = 0x1,
  PL_FILE_SHARE_WRITE = 0x2,
  PL_FILE_SHARE_DELETE = 0x4,
};

// Creation dispositions.
enum : uint32_t {
  PL_CREATE_NEW = 1,         // fails with 80 when the file exists
  PL_CREATE_ALWAYS = 2,      // creates or truncates
  PL_OPEN_EXISTING = 3,      // fails with 2 (3 when a directory of the path is missing)
  PL_OPEN_ALWAYS = 4,        // opens or creates
  PL_TRUNCATE_EXISTING = 5,  // truncates an existing file in place; needs PL_GENERIC_WRITE
};

// File attributes and flags.
enum : uint32_t {
  PL_FILE_ATTRIBUTE_READONLY = 0x1,
  PL_FILE_ATTRIBUTE_DIRECTORY = 0x10,
  PL_FILE_ATTRIBUTE_NORMAL = 0x80,
  // Allows a directory to be opened (its size reads as 0); without it a directory answers 5.
  PL_FILE_FLAG_BACKUP_SEMANTICS = 0x02000000,
};

// Opens or creates path. Answers true and a handle (release with PlCloseFile), or false with the
// last error set and *file null. Only regular files and directories can be opened.
bool PlCreateFile(const char* path, uint32_t access, uint32_t shareMode, uint32_t disposition,
                  uint32_t flagsAndAttributes, PlFile** file);
// The file's current size in bytes.
bool PlGetFileSize(PlFile* file, int64_t* size);
bool PlCloseFile(PlFile* file);

// Copies existing onto target. An existing target is replaced (unless failIfExists, then 80)
// only once the whole copy is written, so a failed copy leaves both files as they were.
// Copying a directory, onto a directory, or a file onto itself fails.
bool PlCopyFile(const char* existing, const char* target, bool failIfExists);

// Deletes a file; a directory answers 5.
bool PlDeleteFile(const char* path);

// Creates one directory: 183 when it exists, 3 when its parent is missing.
bool PlCreateDirectory(const char* path);

// One entry of a directory search.
struct PlFindData {
  uint32_t fileAttributes;
  uint64_t fileSize;
  char fileName[260];
};

// Starts a search with pattern (a directory path and a name pattern in its last component).
// Answers true with the first entry, or false: 2 when nothing matches, 3 when the directory
// does not exist, 5 when it cannot be read, 123 for wildcards outside the last component.
bool PlFindFirstFile(const char* pattern, PlFindData* data, PlFindHandle** search);
// The next entry; false with 18 (no more files) after the last one.
bool PlFindNextFile(PlFindHandle* search, PlFindData* data);
bool PlFindClose(PlFindHandle* search);
// A number that identifies an open search in log lines; -1 (the system's invalid handle value)
// for none.
int32_t PlFindHandleValue(const PlFindHandle* search);
