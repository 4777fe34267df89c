// UTF-8 encoding of single code points, shared by the Linux registry reader and the text
// conversions of the system messages.
#pragma once

#include <cstdint>
#include <string>

namespace plutf8 {

// Appends the UTF-8 form of codePoint; false (nothing appended) for a surrogate or a value
// beyond U+10FFFF.
bool AppendUtf8(uint32_t codePoint, std::string* out);

}  // namespace plutf8
