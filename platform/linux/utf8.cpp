// UTF-8 encoding of single code points (see utf8.h).
#include "platform/linux/utf8.h"

namespace plutf8 {

// The byte count follows the value: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// otherwise four. The lead byte's high bits give the count, and each following byte carries six
// bits behind 10.
bool AppendUtf8(uint32_t codePoint, std::string* out) {
  // Checked before any push_back, so a rejected value appends nothing.
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) return false;
  if (codePoint < 0x80) {
    out->push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    // For U+00E9, 0xE9 >> 6 is 3, giving lead byte 0xC3; 0xE9 & 0x3F is 0x29, giving 0xA9.
    out->push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
  return true;
}

}  // namespace plutf8
