// Text and byte helpers of the agent library.
//
// Works on zero-terminated 8-bit texts (ANSI code page) or on byte ranges with an explicit length.
// Every text or array these helpers hand back is a new zero-filled heap block that the caller
// releases with free() (string arrays with FreeStringArray), unless the comment says it points
// into the caller's text. Substring searches scan left to right and count non-overlapping
// occurrences; after a failed partial match the scan resumes one character after the attempt's start.
#pragma once

#include <cstdint>

// Copies (1 on success, 99 when memory runs out).
int AllocateAndSetString(char** out, const char* text);
int AllocateAndSetNString(char** out, const char* bytes, int n);
int ReallocateAndSetString(char** out, const char* bytes, int n);
char* ConcatenateStrings(const char* a, const char* b);
void* CopyBytes(void* destination, const void* source, int n);

// Substrings around a separator. Numeric ones answer -1 for a null argument, the others null.
int CountSubString(const char* text, const char* pattern);
int GetSubStringIndex(const char* text, const char* pattern);
int GetLastSubStringIndex(const char* text, const char* pattern);
char* GetTextBefore(const char* text, const char* pattern);
char* GetTextAfter(const char* text, const char* pattern);
const char* GetTextAfterLast(const char* text, const char* pattern);   // points into text
// count + 1 pieces and a null entry; with no separator the only piece is text itself (not a copy).
char** SplitString(char* text, const char* separator);
char* RemoveAllSubStrings(const char* text, const char* pattern);
char* RemoveFirstSubString(const char* text, const char* pattern);
char* RemoveLastSubString(const char* text, const char* pattern);
const char* SubString(const char* text, const char* pattern);          // points into text
bool FindSubString(const char* text, const char* pattern);

// Characters and byte ranges.
int8_t StringCompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, int n);
int8_t CompareN(const char* a, const char* b, int n);
int8_t CompareBytes(const void* a, const void* b, int n);
bool HasPrefix(const void* bytes, int length, const void* prefix, int prefixLength);
const char* FindChar(const char* text, int character);
const void* FindByte(const void* bytes, int character, int n);
int GetIndex(const void* bytes, int n, int character);
int SpanOf(const char* text, const char* set);
const char* FindAnyOf(const char* text, const char* set);
void* FillBytes(void* buffer, int character, int n);
int CopyStringBounded(char* destination, const char* text, int size);
int AppendStringBounded(char* destination, const char* text, int size);
char* ConvertToLowerCase(const char* text);
char* ConvertToUpperCase(const char* text);
char* KeepLetters(const char* text);
char* KeepLettersAndDigits(const char* text);
char* DropLettersAndDigits(const char* text);
char* TrimLeadingChar(const char* text, char character);
char* TrimTrailingChar(const char* text, char character);
char* TrimChar(const char* text, char character);
char* NextToken(char* text, const char* delimiters, char** cursor);
int32_t ConvertToInteger(const void* bytes, int n);
uint32_t ConvertToUnsignedInteger(const void* bytes, int n);
char** SplitBytes(const void* bytes, int n, char separator, int* count, int** lengths);
bool IsStringMatched(const void* list, int n, const void* key, int keyLength);
void FreeStringArray(char** array, int count);
int CountChar(const void* bytes, int n, char character);
