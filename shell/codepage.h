// Texts between the terminal's UTF-8 and the store's 8-bit Windows-1252 code page.
//
// The store keeps its texts as single bytes of Windows-1252 (LATIN1 on every engine), while the
// terminal, scripts and JSON speak UTF-8. Every text crosses this edge once each way: what a user
// types is converted down, and refused when a character has no byte, so that UTF-8 bytes are never
// stored as if they were Windows-1252 characters; what the store holds is converted up, which
// always succeeds. Holds no state.
#pragma once

#include <string>

// The Windows-1252 bytes of a UTF-8 text. False, with *error naming the first character that has
// no byte (or the malformed sequence) and its position, when the text cannot be converted.
bool Utf8ToWindows1252(const std::string& utf8, std::string* bytes, std::string* error);

// The UTF-8 form of Windows-1252 bytes. The five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same number, so the conversion is
// total and Utf8ToWindows1252 gives the same bytes back.
std::string Windows1252ToUtf8(const std::string& bytes);

// The number of characters of a UTF-8 text (its width on a terminal, as every character the
// store can hold is one column wide).
size_t Utf8Length(const std::string& utf8);
