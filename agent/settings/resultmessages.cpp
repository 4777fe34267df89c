// The result message catalogue: the system's text for a code when it has one, otherwise the
// agent's own texts for its codes, otherwise a generic text. Owns the catalogue table.
#include "agent/settings/resultmessages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agent/logging/logwriter.h"
#include "platform/errors.h"
#include "platform/sysmessages.h"

namespace {

struct CatalogueEntry {
  int32_t code;
  const char* text;
};

const CatalogueEntry kCatalogue[] = {
    {1508, "The requested operation is successful. Changes will not be effective until the browser is rebooted."},
    {10001, "kt.db.agent.config.script.powerscript_notfound"},
    {10002, "kt.db.agent.config.run_as_admin.credentials_not_available"},
    {10003, "kt.db.agent.config.returned_zero_failure"},
    {17021, "OfficeUpdateError: Creating temp folder."},
    {17023, "OfficeUpdateError: User cancelled installation."},
    {17024, "OfficeUpdateError: Creating folder failed."},
    {17025, "OfficeUpdateError: Patch already installed."},
    {17026, "OfficeUpdateError: Patch already installed to admin installation."},
    {17027, "OfficeUpdateError: Installation source requires full file update."},
    {17028, "OfficeUpdateError: No product installed for contained patch."},
    {17029, "OfficeUpdateError: Patch failed to install."},
    {17030, "OfficeUpdateError: Invalid CIF format."},
    {17031, "OfficeUpdateError: Invalid baseline."},
    {17034, "OfficeUpdateError: Required patch does not apply to the machine."},
    {17038, "OfficeUpdateError: You do not have sufficient privileges to complete this installation for all users of the machine. Log on as administrator and then retry this installation."},
    {17044, "OfficeUpdateError: Installer was unable to run detection for this package."},
    {17048, "OfficeUpdateError : This installation requires Windows Installer 3.1 or greater."},
    {17301, "OfficeUpdateError: General Detection error"},
    {17302, "OfficeUpdateError: Applying patch."},
    {17303, "OfficeUpdateError: Extracting file."},
    {20001, "Patch update delayed since application is used by another process"},
    {2359302, "Patch already Installed and the changes will not be effective until the system is rebooted."},
    {2359303, "Patch already Uninstalled and the changes will not be effective until the system is rebooted."},
};

const size_t kMessageBufferSize = 4096;

// A new zero-filled block of at least kMessageBufferSize bytes holding text.
char* NewMessageBuffer(const char* text) {
  // Copies text into a zero-filled block of at least kMessageBufferSize bytes, or returns nullptr
  // when allocation fails.
  size_t length = strlen(text);
  // A short text still gets 4096 bytes; a longer one gets its length plus one, e.g. 5000
  // characters give 5001 bytes. calloc's zero fill supplies the terminator, so only length bytes
  // are copied.
  char* buffer = static_cast<char*>(calloc(std::max(kMessageBufferSize, length + 1), 1));
  if (buffer != nullptr) memcpy(buffer, text, length);
  return buffer;
}

void LogMessageForCode(int32_t code, const char* text) {
  // Code 0 counts as success, so its text goes to the info log and not the error log.
  if (code == 0)
    LogInfo("Message : %s \n", text);
  else
    LogError("Error Code : %d , Error Message : %s \n", code, text);
}

std::string TrimSpaces(const std::string& text) {
  // Only the space character is trimmed; tabs and line breaks stay.
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(' ');
  // end - begin + 1 counts both ends, e.g. "  ab " gives begin 2, end 3 and the text "ab".
  return text.substr(begin, end - begin + 1);
}

}  // namespace

const char* GetCustomErrorMessage(int32_t code) {
  // The 24 entries are searched in order, so with a duplicated code only its first text would ever
  // be answered.
  for (const CatalogueEntry& entry : kCatalogue)
    if (entry.code == code) return entry.text;
  // thread_local keeps threads from overwriting each other's generic text; a later call on the
  // same thread overwrites it.
  static thread_local char generic[kMessageBufferSize];
  // For example, code -5 gives "Unknown Error. Code : -5".
  snprintf(generic, sizeof generic, "Unknown Error. Code : %d", code);
  return generic;
}

char* GetErrorMessage(int32_t code) {
  std::wstring systemText;
  char* text = nullptr;
  // The system's text wins over the catalogue; a negative code reaches the system as a large
  // unsigned value, e.g. -1 as 4294967295.
  if (PlFormatSystemMessageW(static_cast<uint32_t>(code), true, &systemText))
    ConvertWideToUtf8(systemText.c_str(), &text);
  else
    text = NewMessageBuffer(GetCustomErrorMessage(code));
  // Nothing is logged when no text could be made.
  if (text == nullptr) return nullptr;
  LogMessageForCode(code, text);
  return text;
}

// Logs the code's message and releases the text at once; freeing nullptr does nothing.
void LogErrorCode(int32_t code) { free(GetErrorMessage(code)); }

// Builds the text in std::string with the narrow system call, so nothing is left to release; only
// the system text is trimmed of spaces. Always returns 0.
int LogSystemErrorMessage(int32_t code) {
  std::string systemText;
  std::string text;
  if (PlFormatSystemMessageA(static_cast<uint32_t>(code), true, &systemText))
    text = TrimSpaces(systemText);
  else
    text = GetCustomErrorMessage(code);
  LogMessageForCode(code, text.c_str());
  return 0;
}

bool ConvertWideToUtf8(const wchar_t* text, char** out) {
  // *out is reset first, so on any later failure it is either null or an allocated block the
  // caller must free.
  if (out == nullptr) return false;
  *out = nullptr;
  if (text == nullptr) return false;
  // The first call, with no buffer, measures the UTF-8 size; the second fills the buffer.
  int size = PlWideToUtf8(text, nullptr, 0);
  // A zero or negative size still gets a one-byte zeroed block; the extra byte keeps the result
  // terminated.
  char* buffer = static_cast<char*>(calloc(static_cast<size_t>(std::max(size, 0)) + 1, 1));
  if (buffer == nullptr) return false;
  *out = buffer;
  if (size > 0 && PlWideToUtf8(text, buffer, size) > 0) return true;
  std::string reason;
  // The platform's last error is formatted only for the log line.
  PlFormatSystemMessageA(PlGetLastError(), false, &reason);
  LogError(" Error Message: %s\n", reason.c_str());
  return false;
}
