// The system's message texts for result codes.
//
// Our own wording for the codes the platform layer produces and for the usual installer codes;
// no text for any other code, so the library's catalogue stands in for those. With oneLine set
// the text comes back on one line and ends in a space (as the system does when it is asked for
// a maximum width); otherwise it ends in CR LF.
#pragma once

#include <cstdint>
#include <string>

bool PlFormatSystemMessageW(uint32_t code, bool oneLine, std::wstring* text);
bool PlFormatSystemMessageA(uint32_t code, bool oneLine, std::string* text);

// UTF-8 conversion with the shape of WideCharToMultiByte: with outSize 0 answers the size needed
// for text and its terminator; otherwise converts into out and answers the bytes written
// (terminator included), or 0 with the last error set when it does not fit or text is invalid.
int PlWideToUtf8(const wchar_t* text, char* out, int outSize);
