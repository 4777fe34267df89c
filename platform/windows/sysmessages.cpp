// System message texts and UTF-8 conversion on Windows: FormatMessageW/FormatMessageA from the
// system's own message tables, WideCharToMultiByte for UTF-8.
//
// Owns nothing beyond each call: the system's buffer is released with LocalFree before the call
// returns.
#include "platform/sysmessages.h"

#include <windows.h>

#include <new>

#include "platform/errors.h"

namespace {

// Neutral language with the user's default sub-language.
constexpr DWORD kMessageLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

DWORD MessageFlags(bool oneLine) {
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                FORMAT_MESSAGE_FROM_SYSTEM;
  // The maximum-width mask puts the text on one line and ends it with a space.
  if (oneLine) flags |= FORMAT_MESSAGE_MAX_WIDTH_MASK;
  return flags;
}

// Copies a LocalAlloc'ed system text into a caller's string and releases it.
template <typename Char, typename Text>
bool TakeSystemText(Char* buffer, DWORD length, Text* text) {
  bool copied = false;
  try {
    text->assign(buffer, length);
    copied = true;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  LocalFree(buffer);
  return copied;
}

}  // namespace

bool PlFormatSystemMessageW(uint32_t code, bool oneLine, std::wstring* text) {
  if (text == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(MessageFlags(oneLine), nullptr, code, kMessageLanguage,
                                reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) {
    if (buffer != nullptr) LocalFree(buffer);
    return false;
  }
  return TakeSystemText(buffer, length, text);
}

bool PlFormatSystemMessageA(uint32_t code, bool oneLine, std::string* text) {
  if (text == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  char* buffer = nullptr;
  DWORD length = FormatMessageA(MessageFlags(oneLine), nullptr, code, kMessageLanguage,
                                reinterpret_cast<char*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) {
    if (buffer != nullptr) LocalFree(buffer);
    return false;
  }
  return TakeSystemText(buffer, length, text);
}

int PlWideToUtf8(const wchar_t* text, char* out, int outSize) {
  if (text == nullptr || outSize < 0 || (outSize > 0 && out == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An unpaired surrogate is refused rather than replaced, so that no text is silently altered.
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out, outSize, nullptr,
                             nullptr);
}
