// Files and directories on Windows: CreateFileA, GetFileSizeEx, CopyFileA, DeleteFileA,
// CreateDirectoryA and the FindFirstFileA/FindNextFileA directory search.
//
// Owns the PlFile and PlFindHandle records, each wrapping one system handle. Sharing modes,
// wildcards and letter case are the system's own.
#include "platform/files.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "platform/errors.h"

// Owns one handle from CreateFileA; PlCloseFile closes that handle and frees the record.
struct PlFile {
  HANDLE handle;
};

struct PlFindHandle {
  HANDLE handle;
};

namespace {

// Joins the two size halves into 64 bits: high 1 and low 16 give 4294967312. The name is copied
// whole and its last byte is forced to zero, so a name that fills the buffer is cut short but
// always ends in a terminator.
void CopyFindData(const WIN32_FIND_DATAA& found, PlFindData* data) {
  data->fileAttributes = found.dwFileAttributes;
  data->fileSize = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  static_assert(sizeof data->fileName == sizeof found.cFileName);
  memcpy(data->fileName, found.cFileName, sizeof data->fileName);
  data->fileName[sizeof data->fileName - 1] = '\0';
}

}  // namespace

bool PlCreateFile(const char* path, uint32_t access, uint32_t shareMode, uint32_t disposition,
                  uint32_t flagsAndAttributes, PlFile** file) {
  // On every failure *file is set to null whenever it can be written, so a caller never keeps a
  // stale record.
  if (file == nullptr || path == nullptr) {
    if (file != nullptr) *file = nullptr;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *file = nullptr;
  PlFile* record = new (std::nothrow) PlFile{INVALID_HANDLE_VALUE};
  if (record == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  record->handle =
      CreateFileA(path, access, shareMode, nullptr, disposition, flagsAndAttributes, nullptr);
  if (record->handle == INVALID_HANDLE_VALUE) {
    // The system's error is saved and set again after the record is freed, so the caller reads the
    // open's own failure.
    DWORD error = GetLastError();
    delete record;
    SetLastError(error);
    return false;
  }
  // The system leaves 183 after opening an existing file with OPEN_ALWAYS or CREATE_ALWAYS; a
  // successful open here always reports 0.
  SetLastError(ERROR_SUCCESS);
  *file = record;
  return true;
}

bool PlGetFileSize(PlFile* file, int64_t* size) {
  if (file == nullptr || size == nullptr) {
    // A null file reports an invalid handle and a null size an invalid parameter; a failing
    // GetFileSizeEx leaves the system's own error.
    SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return false;
  }
  LARGE_INTEGER fileSize;
  if (!GetFileSizeEx(file->handle, &fileSize)) return false;
  *size = fileSize.QuadPart;
  return true;
}

bool PlCloseFile(PlFile* file) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The record is freed even when CloseHandle fails, so the PlFile cannot be used again whatever
  // the result.
  bool closed = CloseHandle(file->handle) != FALSE;
  delete file;
  return closed;
}

bool PlCopyFile(const char* existing, const char* target, bool failIfExists) {
  if (existing == nullptr || target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // With failIfExists false, an existing target is overwritten.
  return CopyFileA(existing, target, failIfExists ? TRUE : FALSE) != FALSE;
}

bool PlDeleteFile(const char* path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return DeleteFileA(path) != FALSE;
}

bool PlCreateDirectory(const char* path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return CreateDirectoryA(path, nullptr) != FALSE;
}

bool PlFindFirstFile(const char* pattern, PlFindData* data, PlFindHandle** search) {
  // On every failure *search is set to null whenever it can be written.
  if (search == nullptr || pattern == nullptr || data == nullptr) {
    if (search != nullptr) *search = nullptr;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *search = nullptr;
  PlFindHandle* record = new (std::nothrow) PlFindHandle{INVALID_HANDLE_VALUE};
  if (record == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  WIN32_FIND_DATAA found;
  record->handle = FindFirstFileA(pattern, &found);
  // The system's error, such as a pattern with no match, is kept across the release of the record.
  if (record->handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    delete record;
    SetLastError(error);
    return false;
  }
  CopyFindData(found, data);
  *search = record;
  return true;
}

bool PlFindNextFile(PlFindHandle* search, PlFindData* data) {
  if (search == nullptr || data == nullptr) {
    SetLastError(search == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return false;
  }
  WIN32_FIND_DATAA found;
  // Once no entries are left, FindNextFileA fails with ERROR_NO_MORE_FILES and data is left as it
  // was.
  if (!FindNextFileA(search->handle, &found)) return false;
  CopyFindData(found, data);
  return true;
}

bool PlFindClose(PlFindHandle* search) {
  if (search == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  bool closed = FindClose(search->handle) != FALSE;
  // The record is freed even when FindClose fails.
  delete search;
  return closed;
}

// Answers the handle's value cut to 32 bits, or -1 for null, which matches INVALID_HANDLE_VALUE
// cut the same way.
int32_t PlFindHandleValue(const PlFindHandle* search) {
  if (search == nullptr) return -1;
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(search->handle));
}
