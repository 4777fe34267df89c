// Text and byte helpers of the agent library: private copies, substring search and cutting around
// a separator, splitting, bounded copies, case-insensitive comparison and small filters.
//
// Owns nothing between calls. Every text or array handed back is a new calloc block that the
// caller releases. Lengths arrive as signed ints; a negative length, or a null pointer where bytes
// are needed, is refused (0, -1 or null as fits the result) rather than trusted.
#include "common/stringutils.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "agent/logging/logwriter.h"

namespace {

// A new zero-terminated block holding the given bytes; null when memory runs out.
char* NewText(const char* bytes, size_t length) {
  // calloc zeroes the extra byte, so the copy is terminated even when length is 0 and bytes is
  // null.
  char* text = static_cast<char*>(calloc(length + 1, 1));
  if (text != nullptr && length > 0) memcpy(text, bytes, length);
  return text;
}

// The one substring scan: visits the non-overlapping occurrences of pattern from left to right.
// A failed attempt resumes one character after where it started, a match right after its end.
// An empty pattern never occurs, so no caller can loop on it. visit answers false to stop.
template <typename Visit>
void ScanOccurrences(const char* text, size_t textLength, const char* pattern, size_t patternLength,
                     Visit visit) {
  // An empty pattern, or one longer than the text, yields no visit at all.
  if (patternLength == 0 || patternLength > textLength) return;
  size_t position = 0;
  while (position + patternLength <= textLength) {
    if (memcmp(text + position, pattern, patternLength) == 0) {
      if (!visit(position)) return;
      // Skipping the whole match keeps occurrences from overlapping: in "aaaa" the pattern "aa" is
      // visited at 0 and 2, never at 1.
      position += patternLength;
    } else {
      ++position;
    }
  }
}

// count, and the positions of the first and last non-overlapping occurrences; first and last stay
// 0 when count is 0.
struct Occurrences {
  size_t count = 0;
  size_t first = 0;
  size_t last = 0;
};

Occurrences FindOccurrences(const char* text, const char* pattern) {
  Occurrences found;
  ScanOccurrences(text, strlen(text), pattern, strlen(pattern), [&found](size_t position) {
    if (found.count == 0) found.first = position;
    found.last = position;
    ++found.count;
    return true;
  });
  return found;
}

// The text without the pattern occurrence at position.
char* CutOut(const char* text, size_t position, size_t patternLength) {
  size_t textLength = strlen(text);
  // The caller has found the occurrence, so textLength is at least patternLength and the block has
  // room for the rest plus a terminator.
  char* result = static_cast<char*>(calloc(textLength - patternLength + 1, 1));
  if (result == nullptr) return nullptr;
  memcpy(result, text, position);
  memcpy(result + position, text + position + patternLength,
         textLength - position - patternLength);
  return result;
}

bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsLetter(unsigned char c) { return IsUpper(c) || IsLower(c); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
unsigned char FoldToLower(unsigned char c) { return IsUpper(c) ? c + ('a' - 'A') : c; }
unsigned char FoldToUpper(unsigned char c) { return IsLower(c) ? c - ('a' - 'A') : c; }

// A byte difference narrowed to the signed 8-bit result type. Differences beyond its range keep
// their sign, so a caller that only tests the sign always sees the right order.
int8_t NarrowDifference(int difference) {
  // Byte differences run from -255 to 255; for example 200 - 10 = 190 becomes 127, still positive.
  if (difference > INT8_MAX) return INT8_MAX;
  if (difference < INT8_MIN) return INT8_MIN;
  return static_cast<int8_t>(difference);
}

// Both null 0, only a null -1, only b null 1; 2 when both are given.
int CompareNullness(const void* a, const void* b) {
  if (a == nullptr && b == nullptr) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  return 2;
}

// A new text of the characters of text that keep() accepts.
template <typename Keep>
char* FilterText(const char* text, Keep keep) {
  if (text == nullptr) return nullptr;
  size_t length = strlen(text);
  // Zeroed, so the kept characters are terminated wherever they stop; the block may be longer than
  // needed.
  char* result = static_cast<char*>(calloc(length + 1, 1));
  if (result == nullptr) return nullptr;
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    if (keep(static_cast<unsigned char>(text[i]))) result[used++] = text[i];
  }
  return result;
}

// A new text with every character mapped through map().
template <typename Map>
char* MapText(const char* text, Map map) {
  if (text == nullptr) return nullptr;
  size_t length = strlen(text);
  // The copy is mapped in place, byte for byte; only ASCII letters change under the fold helpers.
  char* result = NewText(text, length);
  if (result == nullptr) return nullptr;
  for (size_t i = 0; i < length; ++i)
    result[i] = static_cast<char>(map(static_cast<unsigned char>(result[i])));
  return result;
}

// A new text of text[begin, end).
char* TrimmedCopy(const char* text, size_t begin, size_t end) {
  // An end at or before begin gives an empty text, as when a trim takes the whole text.
  return NewText(text + begin, end > begin ? end - begin : 0);
}

size_t LeadingRun(const char* text, size_t length, char character) {
  // A zero character is never trimmed: the run is empty.
  if (character == '\0') return 0;
  size_t begin = 0;
  while (begin < length && text[begin] == character) ++begin;
  return begin;
}

size_t TrailingRunStart(const char* text, size_t begin, size_t length, char character) {
  if (character == '\0') return length;
  size_t end = length;
  while (end > begin && text[end - 1] == character) --end;
  return end;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Copies

int AllocateAndSetString(char** out, const char* text) {
  if (out == nullptr) return 0;
  if (text == nullptr) {
    *out = nullptr;
    return 0;
  }
  *out = NewText(text, strlen(text));
  // 99 is the no-memory status, apart from the 0 for a null text.
  return *out != nullptr ? 1 : 99;
}

int AllocateAndSetNString(char** out, const char* bytes, int n) {
  if (out == nullptr) return 0;
  if (n < 0 || (bytes == nullptr && n > 0)) {
    *out = nullptr;
    return 0;
  }
  *out = NewText(bytes, static_cast<size_t>(n));
  if (*out == nullptr) {
    LogError("Unable to allocate memory\n");
    return 99;
  }
  return 1;
}

int ReallocateAndSetString(char** out, const char* bytes, int n) {
  LogTrace("\n\t@@@@@ Inside ReallocateAndSetString() @@@@@ \n");
  if (out == nullptr || n < 0 || (bytes == nullptr && n > 0)) return 0;
  // The new copy is taken before the old text goes, so bytes may point into *out.
  char* copy = NewText(bytes, static_cast<size_t>(n));
  free(*out);
  *out = copy;
  // The old text is gone either way, so on failure *out is null, not the old text.
  if (copy == nullptr) {
    LogError("Unable to allocate memory\n");
    return 99;
  }
  return 1;
}

char* ConcatenateStrings(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return nullptr;
  size_t lengthA = strlen(a);
  size_t lengthB = strlen(b);
  // Room for both texts and the terminator, which calloc supplies.
  char* result = static_cast<char*>(calloc(lengthA + lengthB + 1, 1));
  if (result == nullptr) return nullptr;
  memcpy(result, a, lengthA);
  memcpy(result + lengthA, b, lengthB);
  return result;
}

void* CopyBytes(void* destination, const void* source, int n) {
  if (n < 0) return nullptr;
  // Zero bytes succeed even with null pointers; memmove below lets source and destination overlap.
  if (n == 0) return destination;
  if (destination == nullptr || source == nullptr) return nullptr;
  memmove(destination, source, static_cast<size_t>(n));
  return destination;
}

// ---------------------------------------------------------------------------------------------
// Substrings around a separator

int CountSubString(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return -1;
  Occurrences found = FindOccurrences(text, pattern);
  // Counts non-overlapping occurrences, clamped to INT_MAX; an empty pattern counts 0.
  return found.count > INT_MAX ? INT_MAX : static_cast<int>(found.count);
}

int GetSubStringIndex(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return -1;
  Occurrences found = FindOccurrences(text, pattern);
  return found.count > 0 ? static_cast<int>(found.first) : 0;
}

int GetLastSubStringIndex(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return -1;
  Occurrences found = FindOccurrences(text, pattern);
  // Last non-overlapping occurrence: for "aaa" and "aa" that is 0, not 1.
  return found.count > 0 ? static_cast<int>(found.last) : -1;
}

char* GetTextBefore(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  Occurrences found = FindOccurrences(text, pattern);
  // Without an occurrence the length is 0, so the answer is an empty text rather than null.
  return NewText(text, found.count > 0 ? found.first : 0);
}

char* GetTextAfter(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  // Without an occurrence the index counts as 0, as an occurrence at the start would; the
  // answer is then what follows the pattern's length, and never reaches past the text's end.
  Occurrences found = FindOccurrences(text, pattern);
  size_t textLength = strlen(text);
  size_t start = (found.count > 0 ? found.first : 0) + strlen(pattern);
  if (start > textLength) start = textLength;
  // For "ab" and the absent "xyz", start 3 is clamped to 2 and the answer is empty.
  return NewText(text + start, textLength - start);
}

const char* GetTextAfterLast(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  Occurrences found = FindOccurrences(text, pattern);
  // Points into text itself, not a new block; without an occurrence it is the whole text.
  if (found.count == 0) return text;
  return text + found.last + strlen(pattern);
}

char** SplitString(char* text, const char* separator) {
  if (text == nullptr || separator == nullptr) return nullptr;
  int count = CountSubString(text, separator);
  // The piece table must stay within one allocation's limit, which a 32-bit build can reach.
  if (count < 0 || static_cast<size_t>(count) > PTRDIFF_MAX / sizeof(char*) - 2) return nullptr;
  // count + 1 pieces and the null terminator need count + 2 slots.
  char** pieces = static_cast<char**>(calloc(static_cast<size_t>(count) + 2, sizeof(char*)));
  if (pieces == nullptr) return nullptr;
  if (count == 0) {
    // With no separator the one entry is text itself, not a copy, followed by the null from
    // calloc.
    pieces[0] = text;
    return pieces;
  }
  // Cutting at each occurrence of one scan gives the same pieces as repeatedly taking the text
  // before and after the first occurrence of the rest, since the scan resumes after each match.
  size_t separatorLength = strlen(separator);
  size_t pieceStart = 0;
  int made = 0;
  bool failed = false;
  ScanOccurrences(text, strlen(text), separator, separatorLength, [&](size_t position) {
    // For "a,b,c" and "," this makes "a" and "b"; the tail "c" is added after the scan.
    pieces[made] = NewText(text + pieceStart, position - pieceStart);
    if (pieces[made] == nullptr) {
      failed = true;
      return false;
    }
    ++made;
    pieceStart = position + separatorLength;
    return true;
  });
  if (!failed) {
    pieces[made] = NewText(text + pieceStart, strlen(text) - pieceStart);
    failed = pieces[made] == nullptr;
  }
  if (failed) {
    // Only the pieces already made are released; the failed slot is null.
    for (int i = 0; i < made; ++i) free(pieces[i]);
    free(pieces);
    return nullptr;
  }
  return pieces;
}

char* RemoveAllSubStrings(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  size_t textLength = strlen(text);
  size_t patternLength = strlen(pattern);
  Occurrences found = FindOccurrences(text, pattern);
  // Each counted occurrence is removed, so the result needs count * patternLength fewer bytes;
  // "a--b--c" without "--" needs 4 bytes for "abc".
  char* result = static_cast<char*>(calloc(textLength - found.count * patternLength + 1, 1));
  if (result == nullptr) return nullptr;
  size_t copiedUpTo = 0;
  size_t used = 0;
  ScanOccurrences(text, textLength, pattern, patternLength, [&](size_t position) {
    memcpy(result + used, text + copiedUpTo, position - copiedUpTo);
    used += position - copiedUpTo;
    copiedUpTo = position + patternLength;
    return true;
  });
  // Copies what follows the last occurrence, or the whole text when there is none; the terminator
  // is calloc's.
  memcpy(result + used, text + copiedUpTo, textLength - copiedUpTo);
  return result;
}

char* RemoveFirstSubString(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  Occurrences found = FindOccurrences(text, pattern);
  // Null when absent, unlike GetTextBefore, so the caller can tell nothing was removed.
  if (found.count == 0) return nullptr;
  return CutOut(text, found.first, strlen(pattern));
}

char* RemoveLastSubString(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  Occurrences found = FindOccurrences(text, pattern);
  if (found.count == 0) return nullptr;
  return CutOut(text, found.last, strlen(pattern));
}

const char* SubString(const char* text, const char* pattern) {
  LogTrace("\n\t@@@@@ Inside SubString() @@@@@ \n");
  if (text == nullptr || pattern == nullptr) return nullptr;
  // A bounded comparison of no characters matches at once, as strstr does.
  if (*pattern == '\0') return text;
  const char* match = nullptr;
  ScanOccurrences(text, strlen(text), pattern, strlen(pattern), [&](size_t position) {
    // The first visit is the leftmost match; answering false ends the scan.
    match = text + position;
    return false;
  });
  return match;
}

bool FindSubString(const char* text, const char* pattern) {
  LogTrace("\n\t@@@@@ Inside FindSubString() @@@@@ \n");
  if (text == nullptr || pattern == nullptr) return false;
  // An empty pattern counts as found, in line with SubString's answer of text.
  if (*pattern == '\0') return true;
  bool found = false;
  ScanOccurrences(text, strlen(text), pattern, strlen(pattern), [&found](size_t) {
    found = true;
    return false;
  });
  return found;
}

// ---------------------------------------------------------------------------------------------
// Comparisons

int8_t StringCompareNoCase(const char* a, const char* b) {
  int nullness = CompareNullness(a, b);
  // Null ordering comes first: a null text sorts before any text.
  if (nullness != 2) return static_cast<int8_t>(nullness);
  for (size_t i = 0;; ++i) {
    unsigned char ca = FoldToLower(static_cast<unsigned char>(a[i]));
    unsigned char cb = FoldToLower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return NarrowDifference(ca - cb);
    // Both folded bytes are zero here, so the texts are equal.
    if (ca == '\0') return 0;
  }
}

int CompareNoCaseN(const char* a, const char* b, int n) {
  int nullness = CompareNullness(a, b);
  if (nullness != 2) return nullness;
  for (int i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    // The terminators are checked first: a terminator and a space also differ by 32.
    if (ca == '\0' || cb == '\0') {
      if (ca == cb) return 0;
      return ca == '\0' ? -1 : 1;
    }
    // Equal bytes, or bytes exactly 32 apart such as 'a' and 'A', count as the same and the scan
    // goes on.
    if (ca == cb || ca - cb == 32 || cb - ca == 32) continue;
    // The answer is only -1 or 1, ordered by the lower-case forms.
    return FoldToLower(ca) < FoldToLower(cb) ? -1 : 1;
  }
  // n of 0 or less compares nothing and answers 0.
  return 0;
}

int8_t CompareN(const char* a, const char* b, int n) {
  int nullness = CompareNullness(a, b);
  if (nullness != 2) return static_cast<int8_t>(nullness);
  for (int i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return NarrowDifference(ca - cb);
    // Equal up to a shared terminator: later bytes are not read.
    if (ca == '\0') return 0;
  }
  return 0;
}

int8_t CompareBytes(const void* a, const void* b, int n) {
  int nullness = CompareNullness(a, b);
  if (nullness != 2) return static_cast<int8_t>(nullness);
  const unsigned char* bytesA = static_cast<const unsigned char*>(a);
  const unsigned char* bytesB = static_cast<const unsigned char*>(b);
  for (int i = 0; i < n; ++i) {
    // Unlike CompareN this reads all n bytes; zeros stop nothing.
    if (bytesA[i] != bytesB[i]) return NarrowDifference(bytesA[i] - bytesB[i]);
  }
  return 0;
}

bool HasPrefix(const void* bytes, int length, const void* prefix, int prefixLength) {
  if (bytes == nullptr || prefix == nullptr || length < 0 || prefixLength < 0) return false;
  if (length < prefixLength) return false;
  // A prefixLength of 0 always matches.
  return memcmp(bytes, prefix, static_cast<size_t>(prefixLength)) == 0;
}

// ---------------------------------------------------------------------------------------------
// Characters and byte ranges

const char* FindChar(const char* text, int character) {
  if (text == nullptr) return nullptr;
  // A zero character finds the terminator, as strchr does.
  return strchr(text, static_cast<char>(character));
}

const void* FindByte(const void* bytes, int character, int n) {
  // n of 0 or less finds nothing.
  if (bytes == nullptr || n <= 0) return nullptr;
  // The byte is compared as unsigned, so -1 and 255 look for the same byte.
  return memchr(bytes, static_cast<unsigned char>(character), static_cast<size_t>(n));
}

int GetIndex(const void* bytes, int n, int character) {
  LogTrace("\n\t@@@@@ Inside GetIndex() @@@@@ \n");
  const void* found = FindByte(bytes, character, n);
  // Offset of the first match from the start, or -1 when the byte is absent or n is not positive.
  if (found == nullptr) return -1;
  return static_cast<int>(static_cast<const char*>(found) - static_cast<const char*>(bytes));
}

int SpanOf(const char* text, const char* set) {
  if (text == nullptr || set == nullptr) return -1;
  // Length of the leading run of characters from set, clamped to INT_MAX.
  size_t span = strspn(text, set);
  return span > INT_MAX ? INT_MAX : static_cast<int>(span);
}

const char* FindAnyOf(const char* text, const char* set) {
  if (text == nullptr || set == nullptr) return nullptr;
  return strpbrk(text, set);
}

void* FillBytes(void* buffer, int character, int n) {
  // A negative n answers null, while n of 0 answers buffer unchanged even when it is null.
  if (n < 0) return nullptr;
  if (n == 0) return buffer;
  if (buffer == nullptr) return nullptr;
  return memset(buffer, character, static_cast<size_t>(n));
}

int CopyStringBounded(char* destination, const char* text, int size) {
  if (destination == nullptr || text == nullptr || size <= 0) return 0;
  size_t length = strlen(text);
  // Copies at most size - 1 bytes and always terminates; the answer is the full length of text, so
  // an answer of size or more means the copy was cut: size 4 and "hello" give "hel" and 5.
  size_t copied = length < static_cast<size_t>(size) - 1 ? length : static_cast<size_t>(size) - 1;
  memcpy(destination, text, copied);
  destination[copied] = '\0';
  return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

int AppendStringBounded(char* destination, const char* text, int size) {
  if (destination == nullptr || text == nullptr || size <= 0) return 0;
  // The destination's length is looked for only within size, so an unterminated buffer is never
  // read past its end; such a buffer gets nothing appended.
  size_t capacity = static_cast<size_t>(size);
  size_t used = strnlen(destination, capacity);
  size_t length = strlen(text);
  if (used < capacity) {
    // For "ab" in a buffer of size 5 and text "cdef": used 2, room 2, so "abcd" is stored and 6 is
    // answered.
    size_t room = capacity - used - 1;
    size_t copied = length < room ? length : room;
    memcpy(destination + used, text, copied);
    destination[used + copied] = '\0';
  }
  // An unterminated buffer counts as size bytes used, so the answer still reaches size or more and
  // shows the cut.
  size_t total = used + length;
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

char* ConvertToLowerCase(const char* text) { return MapText(text, FoldToLower); }

char* ConvertToUpperCase(const char* text) { return MapText(text, FoldToUpper); }

char* KeepLetters(const char* text) { return FilterText(text, IsLetter); }

char* KeepLettersAndDigits(const char* text) {
  // Digits and ASCII letters only; every other byte is dropped.
  return FilterText(text, [](unsigned char c) { return IsLetter(c) || IsDigit(c); });
}

char* DropLettersAndDigits(const char* text) {
  return FilterText(text, [](unsigned char c) { return !IsLetter(c) && !IsDigit(c); });
}

char* TrimLeadingChar(const char* text, char character) {
  if (text == nullptr) return nullptr;
  size_t length = strlen(text);
  return TrimmedCopy(text, LeadingRun(text, length, character), length);
}

char* TrimTrailingChar(const char* text, char character) {
  if (text == nullptr) return nullptr;
  size_t length = strlen(text);
  return TrimmedCopy(text, 0, TrailingRunStart(text, 0, length, character));
}

char* TrimChar(const char* text, char character) {
  if (text == nullptr) return nullptr;
  size_t length = strlen(text);
  size_t begin = LeadingRun(text, length, character);
  return TrimmedCopy(text, begin, TrailingRunStart(text, begin, length, character));
}

char* NextToken(char* text, const char* delimiters, char** cursor) {
  if (delimiters == nullptr || cursor == nullptr) return nullptr;
  // A null text continues from *cursor, as strtok_r does with a null first argument.
  char* position = text != nullptr ? text : *cursor;
  if (position == nullptr) return nullptr;
  // Leading delimiters are skipped; for "a,,b" and "," the calls give "a", then "b", then null.
  position += strspn(position, delimiters);
  if (*position == '\0') {
    *cursor = position;
    return nullptr;
  }
  char* end = position + strcspn(position, delimiters);
  // The delimiter after the token is overwritten with a zero and the cursor moves past it; at the
  // text's end the cursor stays on the terminator.
  if (*end != '\0') {
    *end = '\0';
    *cursor = end + 1;
  } else {
    *cursor = end;
  }
  return position;
}

int32_t ConvertToInteger(const void* bytes, int n) {
  LogTrace("\n\t@@@@@ Inside ConvertToInteger() @@@@@ \n");
  // Big-endian, at most 4 bytes; 0 bytes give 0.
  if (bytes == nullptr || n < 0 || n > 4) return -1;
  if (n == 0) return 0;
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 8) | data[i];
  // Sign-extend from the first byte's top bit.
  if (n < 4 && (data[0] & 0x80) != 0) value |= UINT32_MAX << (8 * n);
  // For the bytes FF FE with n 2: value 0xFFFE, the top bit of FF is set, so bits 16 to 31 are
  // filled and the answer is -2.
  return static_cast<int32_t>(value);
}

uint32_t ConvertToUnsignedInteger(const void* bytes, int n) {
  if (bytes == nullptr || n < 0) return UINT32_MAX;
  // n of 0 answers 0; big-endian like ConvertToInteger, but unsigned.
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  // Longer encodings carry leading zero bytes (00 80 00 00 00 is 2147483648); a value that does
  // not fit in 32 bits is answered as all bits set.
  for (int i = 0; i < n - 4; ++i)
    if (data[i] != 0) return UINT32_MAX;
  uint32_t value = 0;
  // Only the last four bytes are read; the ones before were checked to be zero.
  for (int i = n > 4 ? n - 4 : 0; i < n; ++i) value = (value << 8) | data[i];
  return value;
}

char** SplitBytes(const void* bytes, int n, char separator, int* count, int** lengths) {
  if (count != nullptr) *count = 0;
  if (lengths != nullptr) *lengths = nullptr;
  if (bytes == nullptr || n < 0 || count == nullptr || lengths == nullptr) return nullptr;
  const char* data = static_cast<const char*>(bytes);
  // One more piece than separators, so n of 0 gives one empty piece and a trailing separator an
  // empty last piece.
  int pieceCount = CountChar(bytes, n, separator) + 1;
  char** pieces = static_cast<char**>(calloc(static_cast<size_t>(pieceCount), sizeof(char*)));
  int* pieceLengths = static_cast<int*>(calloc(static_cast<size_t>(pieceCount), sizeof(int)));
  if (pieces == nullptr || pieceLengths == nullptr) {
    free(pieces);
    free(pieceLengths);
    return nullptr;
  }
  int start = 0;
  for (int piece = 0; piece < pieceCount; ++piece) {
    int end = start;
    while (end < n && data[end] != separator) ++end;
    // Each piece is a terminated copy; pieces may hold zero bytes, so lengths carries their true
    // sizes. "a,,b" gives "a", "" and "b" with lengths 1, 0, 1.
    pieces[piece] = NewText(data + start, static_cast<size_t>(end - start));
    if (pieces[piece] == nullptr) {
      for (int i = 0; i < piece; ++i) free(pieces[i]);
      free(pieces);
      free(pieceLengths);
      return nullptr;
    }
    pieceLengths[piece] = end - start;
    // Steps over the separator; after the last piece start is n + 1 and is not read again.
    start = end + 1;
  }
  *count = pieceCount;
  *lengths = pieceLengths;
  return pieces;
}

bool IsStringMatched(const void* list, int n, const void* key, int keyLength) {
  LogTrace("\n\t@@@@@ Inside IsStringMatched() @@@@@ \n");
  if (list == nullptr || key == nullptr || n < 0 || keyLength < 0) return false;
  int count = 0;
  int* lengths = nullptr;
  char** pieces = SplitBytes(list, n, ',', &count, &lengths);
  if (pieces == nullptr) return false;
  bool matched = false;
  for (int i = 0; i < count && !matched; ++i) {
    // Whole-piece match only: for the list "ab,cd" the key "cd" matches but "c" does not.
    matched =
        lengths[i] == keyLength && memcmp(pieces[i], key, static_cast<size_t>(keyLength)) == 0;
  }
  // count pieces plus the separate lengths array, both from SplitBytes.
  FreeStringArray(pieces, count);
  free(lengths);
  return matched;
}

void FreeStringArray(char** array, int count) {
  LogTrace("\n\t@@@@@ Inside FreeStringArray() @@@@@ \n");
  if (array == nullptr || count < 0) return;
  // Frees the first count entries and then the array; entries may be null.
  for (int i = 0; i < count; ++i) free(array[i]);
  free(array);
}

int CountChar(const void* bytes, int n, char character) {
  if (bytes == nullptr || n < 0) return -1;
  const char* data = static_cast<const char*>(bytes);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    // Counts matches within n bytes; zeros are ordinary bytes here.
    if (data[i] == character) ++count;
  }
  return count;
}
