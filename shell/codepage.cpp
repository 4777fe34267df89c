// Windows-1252 <-> UTF-8; see codepage.h.
#include "shell/codepage.h"

#include <cstdint>
#include <cstdio>

namespace {

// The characters of bytes 0x80 to 0x9F; the undefined ones keep their own number.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80 to 0x9F are looked up in the table. Every other byte is its own code point, so byte
// 0xE9 gives U+00E9.
char32_t CharacterOfByte(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

// The byte of a character, or -1 when the code page has none.
int ByteOfCharacter(char32_t character) {
  // The ranges that map to themselves are handled here. A character outside them can only be a
  // table entry, found by a linear search over the 32 slots. U+0081 falls through to the search
  // and is found at slot 1, giving 0x81, while U+0080 appears nowhere and gives -1.
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
    return static_cast<int>(character);
  }
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == character) return 0x80 + i;
  }
  return -1;
}

// Never more than three bytes are needed: the table holds only values below 0x10000, and every
// other byte maps below 0x100. For example, U+00E9 becomes 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(char32_t character, std::string* out) {
  if (character < 0x80) {
    out->push_back(static_cast<char>(character));
  } else if (character < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (character >> 6)));
    out->push_back(static_cast<char>(0x80 | (character & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (character >> 12)));
    out->push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (character & 0x3F)));
  }
}

// Decodes the character at *at and moves past it; false for a malformed or overlong sequence,
// a surrogate, or a value above U+10FFFF.
bool DecodeUtf8(const std::string& text, size_t* at, char32_t* character) {
  // Precondition: *at < text.size(). The caller's loop guarantees it.
  const unsigned char lead = static_cast<unsigned char>(text[*at]);
  int extra = 0;
  char32_t value = 0, minimum = 0;
  if (lead < 0x80) {
    *character = lead;
    ++*at;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  // The continuation bytes sit at *at+1 through *at+extra, so the last one must be below size. A
  // sequence cut off at the end of the text fails here, before any read past the end.
  if (*at + extra >= text.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[*at + i]);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  // The minimum rejects overlong forms. For C1 81, value = (1<<6)|1 = 0x41, which is below 0x80,
  // so it is refused.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *character = value;
  *at += extra + 1;
  return true;
}

}  // namespace

bool Utf8ToWindows1252(const std::string& utf8, std::string* bytes, std::string* error) {
  // The result is built locally and moved into *bytes only on success, so a failed conversion
  // leaves *bytes as it was.
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const size_t start = at;
    char32_t character = 0;
    if (!DecodeUtf8(utf8, &at, &character)) {
      if (error != nullptr) {
        *error = "the text is not valid UTF-8 at byte " + std::to_string(start + 1);
      }
      return false;
    }
    const int byte = ByteOfCharacter(character);
    if (byte < 0) {
      if (error != nullptr) {
        char code[16];
        snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
        *error = "the character " + utf8.substr(start, at - start) + " (" + code +
                 ") has no Windows-1252 byte";
      }
      return false;
    }
    out.push_back(static_cast<char>(byte));
  }
  *bytes = std::move(out);
  return true;
}

std::string Windows1252ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) AppendUtf8(CharacterOfByte(static_cast<unsigned char>(byte)), &out);
  return out;
}

size_t Utf8Length(const std::string& utf8) {
  size_t count = 0;
  for (char c : utf8) {
    // Counts every byte that is not a continuation byte (10xxxxxx). The count is exact only for
    // valid UTF-8.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}
