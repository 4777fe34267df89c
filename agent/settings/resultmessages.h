// The text reported for any result code: the system's message when it has one, otherwise the
// agent's own catalogue, otherwise a generic "Unknown Error" text.
#pragma once

#include <cstdint>

// The catalogue text for a code. Never released by the caller: listed codes answer fixed texts,
// others the generic text in a per-thread buffer that the next call on the same thread reuses.
const char* GetCustomErrorMessage(int32_t code);
// A new text (release with free) and one log line for the code.
char* GetErrorMessage(int32_t code);
void LogErrorCode(int32_t code);
int LogSystemErrorMessage(int32_t code);
bool ConvertWideToUtf8(const wchar_t* text, char** out);
