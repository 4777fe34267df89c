// Windows-numbered error codes and the per-thread "last error" of the platform layer.
//
// Every platform call that fails records one of these codes for the calling thread, the way the
// system services the agent was written against do; callers read it back with PlGetLastError.
#pragma once

#include <cstdint>

enum : uint32_t {
  KT_ERROR_SUCCESS = 0,
  KT_ERROR_INVALID_FUNCTION = 1,
  KT_ERROR_FILE_NOT_FOUND = 2,
  KT_ERROR_PATH_NOT_FOUND = 3,
  KT_ERROR_TOO_MANY_OPEN_FILES = 4,
  KT_ERROR_ACCESS_DENIED = 5,
  KT_ERROR_INVALID_HANDLE = 6,
  KT_ERROR_NOT_ENOUGH_MEMORY = 8,
  KT_ERROR_INVALID_DATA = 13,
  KT_ERROR_NO_MORE_FILES = 18,
  KT_ERROR_WRITE_PROTECT = 19,
  KT_ERROR_SHARING_VIOLATION = 32,
  KT_ERROR_HANDLE_DISK_FULL = 39,
  KT_ERROR_NOT_SUPPORTED = 50,
  KT_ERROR_FILE_EXISTS = 80,
  KT_ERROR_INVALID_PARAMETER = 87,
  KT_ERROR_BROKEN_PIPE = 109,
  KT_ERROR_DISK_FULL = 112,
  KT_ERROR_INSUFFICIENT_BUFFER = 122,
  KT_ERROR_INVALID_NAME = 123,
  KT_ERROR_DIR_NOT_EMPTY = 145,
  KT_ERROR_BAD_PATHNAME = 161,
  KT_ERROR_BUSY = 170,
  KT_ERROR_ALREADY_EXISTS = 183,
  KT_ERROR_BAD_EXE_FORMAT = 193,
  KT_ERROR_FILENAME_EXCED_RANGE = 206,
  KT_ERROR_MORE_DATA = 234,
  KT_WAIT_TIMEOUT = 258,
  KT_ERROR_DIRECTORY = 267,
  KT_ERROR_NOT_OWNER = 288,
  KT_ERROR_MR_MID_NOT_FOUND = 317,      // no message text for the code
  KT_ERROR_NO_UNICODE_TRANSLATION = 1113,  // a character has no UTF-8 form
  KT_ERROR_TIMEOUT = 1460,
  KT_ERROR_SUCCESS_REBOOT_INITIATED = 1641,
  KT_ERROR_INSTALL_USEREXIT = 1602,
  KT_ERROR_INSTALL_FAILURE = 1603,
  KT_ERROR_UNKNOWN_PRODUCT = 1605,
  KT_ERROR_INSTALL_ALREADY_RUNNING = 1618,
  KT_ERROR_SUCCESS_REBOOT_REQUIRED = 3010,
};

// The calling thread's last error code.
uint32_t PlGetLastError();
void PlSetLastError(uint32_t code);

// Maps a C library errno value onto the nearest Windows code (KT_ERROR_INVALID_FUNCTION for
// values without a closer match).
uint32_t PlErrorFromErrno(int errnoValue);

// Records PlErrorFromErrno(errnoValue) as the calling thread's last error and returns it.
uint32_t PlSetLastErrorFromErrno(int errnoValue);
