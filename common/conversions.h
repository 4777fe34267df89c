// Conversions between network-management value forms and text.
//
// Hexadecimal digits, signed and unsigned integers, object identifiers (OIDs: arrays of unsigned
// 32-bit sub-identifiers, written as text ".1.3.6.1"), IPv4 addresses held as four sub-identifiers,
// and 64-bit counters held as two 32-bit halves. Every operation writes a [TRACE] entry line.
//
// Texts handed back are new zero-filled heap blocks that the caller releases with free(); when one
// cannot be allocated the operation logs "Unable to allocate buffer !!! \n" and answers null.
// Operations never read a caller's text past the length they are given (nor past its terminating
// zero) and never write past the output size they are given; what does not fit is refused.
#pragma once

#include <cstdint>

struct Counter64 {
  uint32_t high;
  uint32_t low;
};

// Most hexadecimal digits ConvertToHexValue packs in one call.
constexpr int MAX_HEX_DIGITS = 64;

// 0-15 for 0-9, A-F, a-f; any other character comes back unchanged.
char GetHexValue(char character);
// 0-15 for a hexadecimal digit, else 0.
int ConvertToDecimalFromHexa(char character);
// Packs each pair of the first `length` digits into one byte, high digit first, and writes the
// length / 2 bytes over the start of text (an odd last digit is not used). Answers the number of
// bytes written, or -1 with text unchanged for a null text, a length below 0 or above
// MAX_HEX_DIGITS, or a character among the packed ones that is not a hexadecimal digit.
int ConvertToHexValue(char* text, int length);
// Writes exactly 2n values into output (the caller states n, so output must hold 2n bytes): for
// each byte its high nibble and then its low nibble, each as a number 0-15; no terminator.
void ConvertToStringFromHex(uint8_t* output, const uint8_t* bytes, int n);

// kind 0: ConvertToStringFromInteger of the signed 32-bit value at `value` (length must be at least
// 4); kind 1: new text "TRUE" when any of the `length` bytes at `value` is non-zero, else "FALSE";
// other kinds, a null value or a length too short for the kind: null.
char* ToString(const void* value, int length, int kind);
// New text of the decimal form ("-" for negative values); null for a null address.
char* ConvertToStringFromInteger(const int32_t* value);
// New text of the decimal form; *length (when not null) receives its length.
char* ConvertToStringFromUnsignedInteger(const uint32_t* value, int* length);

// Reads *length / 4 sub-identifiers and answers their new OID text (".1.3.6"; empty for none);
// *length becomes the text's length. Null for null arguments or a negative length.
char* ConvertToStringFromOID(const uint32_t* subIds, int* length);
// Writes the OID text of count sub-identifiers into output, which holds outputSize bytes with the
// terminator. Answers 1, or 0 when the text does not fit or an argument is unusable; output (when
// outputSize > 0) then holds the empty text.
int ConvertToStringFromOid(const uint32_t* subIds, int count, char* output, int outputSize);
// Parses an OID text (".1.3.6", isIp false) or a dotted IPv4 address ("10.0.0.1", isIp true) into a
// new array of count + 1 sub-identifiers (*out, released with free()). The expected count is the
// number of points (GetOidLength of the whole text) for an OID, whose first character is skipped
// unread as its leading point, and the number of points + 1 for an address, read from its first
// character. Answers the expected count when exactly that many components were read; 0 when another
// number was read (so ".1.3" answers 2, "12.3" as an OID answers 0); -1 when the text holds no point
// (logged as "Incorrect format of IpAddress\n" or "Incorrect format of OID\n"), or, unlogged, when a
// component is empty or not plain decimal digits fitting 32 bits. *out is set only when the answer
// is positive, else it is null. A null text counts as a text without a point.
int ConvertToOidOrIpFromString(uint32_t** out, const char* text, bool isIp);
// Writes sub-identifiers first ... end - 1 as dotted text into output, which holds outputSize bytes
// with the terminator; first >= end gives the empty text. Each value is written as address octets
// are: its hundreds digit when it is 100 or more, its tens digit when it is more than 9, then its
// units digit; so a value above 999 keeps only its last three digits (1000 gives "000"). Answers 1,
// or 0 (output empty when outputSize > 0) when the text does not fit or an argument is unusable.
int ConvertToIpAddressFromOid(char* output, int outputSize, const uint32_t* subIds, int first,
                              int end);
// True for a well-formed dotted IPv4 address: exactly three points, four non-empty components of
// decimal digits, each 0-255. The text is its first `length` characters (fewer if a zero comes first).
bool IsValidIPAddress(const char* text, int length);
// True when the text (first `length` characters, as above) starts with a point and holds more than
// one point. A quick shape test only; ConvertToOidOrIpFromString checks the components.
bool IsValidOid(const char* text, int length);

// 1 when a > b, -1 when a < b, 0 when equal; the shorter of two OIDs equal over its length is lower.
// A null OID or a negative count counts as the empty OID.
int8_t CompareOid(const uint32_t* a, int countA, const uint32_t* b, int countB);
// Copies count sub-identifiers; the caller states count, so destination must hold that many.
void CopyOid(uint32_t* destination, const uint32_t* source, int count);
// Copies source[0 ... count - 1] to destination[start ... start + count - 1]; the caller states both,
// so destination must hold start + count sub-identifiers.
void SetNOid(uint32_t* destination, const uint32_t* source, int start, int count);
// Number of points in the first `length` characters (fewer if a zero comes first); a count above
// 65535 answers 65535.
uint16_t GetOidLength(const char* text, int length);
// The first sub-identifier greater than value, or 0.
uint32_t GetNextSubId(uint32_t value, const uint32_t* subIds, int count);
// Replaces *out with a new zero-filled copy of source having room for count + 1 sub-identifiers,
// releasing the old array, and stores count in *outCount. Answers 1; 99 when memory runs out (the
// old array and count then stay as they were); 0 for unusable arguments.
int ReallocateAndSetOID(uint32_t** out, int* outCount, const uint32_t* source, int count);
// Writes one byte (the low 8 bits) for each of subIds[start ... start + n - 1], then a zero byte;
// the caller states n, so output must hold n + 1 bytes.
void ConvertToCharArray(char* output, const uint32_t* subIds, int start, int n);
// One sub-identifier per character of text, the character taken as signed (0xE9 gives 0xFFFFFFE9),
// into destination, which holds destinationCount sub-identifiers; the terminator is not copied.
// The text's length decides how many are written, so a text longer than destinationCount is
// refused whole. Answers the number written, or -1 (destination untouched) for a text that does
// not fit, a null argument or a negative count.
int CopyStringToOid(uint32_t* destination, int destinationCount, const char* text);
// One sub-identifier per byte, the byte taken as unsigned; the caller states n, so destination must
// hold n sub-identifiers.
void CopyStringToOID(uint32_t* destination, const uint8_t* bytes, int n);
// One [DEBUG] line per byte with format, then [DEBUG] "\n". The format must hold exactly one
// integer conversion (d, i, o, u, x, X or c, with optional flags, width, precision and hh or h);
// any other format is refused with an [ERROR] line.
void PrintStream(const uint8_t* bytes, int n, const char* format);
// [DEBUG] "%lu\t" per sub-identifier, then [DEBUG] "\n".
void PrintOid(const uint32_t* subIds, int count);

Counter64 ConvertToCounter64FromULongLong(uint64_t value);
uint64_t ConvertToULongLongFromCounter64(uint32_t high, uint32_t low);
// Big-endian bytes to a counter: the last up to 4 bytes form low, the bytes before them high. A
// 9-byte input carries a leading octet (the zero an encoder puts before a value whose top bit is
// set) that is skipped unread, whatever it holds. Answers 1, or 0 with the counter zeroed for more
// than 9 bytes (they cannot be held in 64 bits), a negative n or null arguments.
int ConvertToCounter64(Counter64* counter, const uint8_t* bytes, int n);
// New text of the counter's value read as a signed 64-bit decimal ("%lld"), so a counter with the
// top bit set is written negative ({0xFFFFFFFF, 0xFFFFFFFF} gives "-1").
char* ConvertToStringFromCounter64(Counter64 counter);
