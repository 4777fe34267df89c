// System message texts and UTF-8 conversion on Linux.
//
// Owns the table of texts for the codes the platform layer produces and for the usual Windows
// Installer exit codes. The wording is this project's own. Codes outside the table have no
// text, so that the library's catalogue speaks for them.
#include "platform/sysmessages.h"

#include <cstring>
#include <new>

#include "platform/errors.h"
#include "platform/linux/utf8.h"

namespace {

// One table row: a platform code and its fixed ASCII text, which FindMessage matches by exact
// code.
struct SystemMessage {
  uint32_t code;
  const char* text;  // plain ASCII, one line, no line end
};

// FindMessage scans the rows from the top and stops at the first match, so if a code were listed
// twice the earlier text would win. Row order otherwise has no effect. A code missing from the
// table makes both formatters fail with KT_ERROR_MR_MID_NOT_FOUND.
constexpr SystemMessage kSystemMessages[] = {
    {KT_ERROR_SUCCESS, "The operation succeeded."},
    {KT_ERROR_INVALID_FUNCTION, "The requested function is not valid here."},
    {KT_ERROR_FILE_NOT_FOUND, "The file could not be found."},
    {KT_ERROR_PATH_NOT_FOUND, "The path could not be found."},
    {KT_ERROR_TOO_MANY_OPEN_FILES, "Too many files are open at once."},
    {KT_ERROR_ACCESS_DENIED, "Access was denied."},
    {KT_ERROR_INVALID_HANDLE, "The handle does not refer to an open object."},
    {KT_ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to complete the operation."},
    {KT_ERROR_INVALID_DATA, "The data is not valid."},
    {KT_ERROR_NO_MORE_FILES, "No further files were found."},
    {KT_ERROR_WRITE_PROTECT, "The medium is write-protected."},
    {KT_ERROR_SHARING_VIOLATION, "The file is in use by another process."},
    {KT_ERROR_HANDLE_DISK_FULL, "The disk is out of space."},
    {KT_ERROR_NOT_SUPPORTED, "This operation is not supported here."},
    {KT_ERROR_FILE_EXISTS, "The file already exists."},
    {KT_ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {KT_ERROR_BROKEN_PIPE, "The other end of the pipe was closed."},
    {KT_ERROR_DISK_FULL, "The disk does not have enough free space for the operation."},
    {KT_ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data."},
    {KT_ERROR_INVALID_NAME, "The syntax of the file or directory name is not valid."},
    {KT_ERROR_DIR_NOT_EMPTY, "The directory still contains files."},
    {KT_ERROR_BAD_PATHNAME, "The path given is not valid."},
    {KT_ERROR_BUSY, "The resource is busy."},
    {KT_ERROR_ALREADY_EXISTS, "The file cannot be created because it already exists."},
    {KT_ERROR_BAD_EXE_FORMAT, "The program is not a valid executable for this system."},
    {KT_ERROR_FILENAME_EXCED_RANGE, "The file name or path is too long."},
    {KT_ERROR_MORE_DATA, "More data is available than fits in the buffer."},
    {KT_WAIT_TIMEOUT, "The time allowed for the wait ran out."},
    {KT_ERROR_DIRECTORY, "The name does not refer to a valid directory."},
    {KT_ERROR_NOT_OWNER, "The caller does not own the mutex it tried to release."},
    {KT_ERROR_MR_MID_NOT_FOUND, "No message text exists for this code."},
    {KT_ERROR_NO_UNICODE_TRANSLATION, "A character has no mapping in the target character set."},
    {KT_ERROR_TIMEOUT, "The operation did not finish in time."},
    {KT_ERROR_INSTALL_USEREXIT, "The installation was cancelled by the user."},
    {KT_ERROR_INSTALL_FAILURE, "The installation failed with a fatal error."},
    {KT_ERROR_UNKNOWN_PRODUCT, "The product is not installed, so this action does not apply."},
    {KT_ERROR_INSTALL_ALREADY_RUNNING,
     "Another installation is in progress; finish it before starting this one."},
    {KT_ERROR_SUCCESS_REBOOT_INITIATED,
     "The operation succeeded and the installer started a restart of the system to complete it."},
    {KT_ERROR_SUCCESS_REBOOT_REQUIRED,
     "The operation succeeded; a restart of the system is required to complete it."},
};

// A linear scan of kSystemMessages. It returns a pointer into the static table, or nullptr when no
// row matches.
const char* FindMessage(uint32_t code) {
  for (const SystemMessage& message : kSystemMessages) {
    if (message.code == code) return message.text;
  }
  return nullptr;
}

// The text as a caller asked for it: one line ending in a space, or ending in CR LF.
bool FormatMessageText(uint32_t code, bool oneLine, std::string* text) {
  const char* message = FindMessage(code);
  // For an unknown code the last error is set and *text is left as the caller passed it.
  if (message == nullptr) {
    PlSetLastError(KT_ERROR_MR_MID_NOT_FOUND);
    return false;
  }
  *text = message;
  *text += oneLine ? " " : "\r\n";
  // For example, KT_ERROR_ACCESS_DENIED with oneLine true gives "Access was denied. " and with
  // oneLine false gives "Access was denied.\r\n".
  return true;
}

// UTF-8 of one code point, or false for a surrogate or a value beyond U+10FFFF.

}  // namespace

// A null output pointer fails with KT_ERROR_INVALID_PARAMETER. A bad_alloc thrown while building
// the string is turned into KT_ERROR_NOT_ENOUGH_MEMORY and false, so no exception leaves the
// function.
bool PlFormatSystemMessageA(uint32_t code, bool oneLine, std::string* text) {
  if (text == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_PARAMETER);
    return false;
  }
  try {
    return FormatMessageText(code, oneLine, text);
  } catch (const std::bad_alloc&) {
    PlSetLastError(KT_ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

bool PlFormatSystemMessageW(uint32_t code, bool oneLine, std::wstring* text) {
  if (text == nullptr) {
    PlSetLastError(KT_ERROR_INVALID_PARAMETER);
    return false;
  }
  try {
    // The text is built in a narrow string first, so *text is replaced only when the lookup
    // succeeds. On failure the last error has already been set by FormatMessageText.
    std::string narrow;
    if (!FormatMessageText(code, oneLine, &narrow)) return false;
    // The texts are ASCII, so each byte is one character.
    text->assign(narrow.begin(), narrow.end());
    return true;
  } catch (const std::bad_alloc&) {
    PlSetLastError(KT_ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

int PlWideToUtf8(const wchar_t* text, char* out, int outSize) {
  // out may be null only when outSize is 0, which asks for the needed size.
  if (text == nullptr || outSize < 0 || (outSize > 0 && out == nullptr)) {
    PlSetLastError(KT_ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string converted;
  try {
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
      // Each wchar_t element is passed on as one code point. A surrogate or an out-of-range value
      // fails the whole call with KT_ERROR_NO_UNICODE_TRANSLATION, and out is left untouched.
      if (!plutf8::AppendUtf8(static_cast<uint32_t>(*c), &converted)) {
        PlSetLastError(KT_ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
    }
  } catch (const std::bad_alloc&) {
    PlSetLastError(KT_ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // The +1 makes room for the terminating zero.
  size_t needed = converted.size() + 1;
  // The count must fit the int return value.
  if (needed > static_cast<size_t>(INT32_MAX)) {
    PlSetLastError(KT_ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A size query: nothing is written.
  if (outSize == 0) return static_cast<int>(needed);
  // When the buffer is too small, nothing is copied and the call fails.
  if (static_cast<size_t>(outSize) < needed) {
    PlSetLastError(KT_ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // needed includes the terminator, so the copy ends in a zero.
  memcpy(out, converted.c_str(), needed);
  return static_cast<int>(needed);
}
