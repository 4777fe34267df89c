// Date-time text helpers and two small services that sit with them.
//
// Converts network-management DateAndTime octets (8 or 11 bytes: year big-endian in two octets,
// month, day, hour, minutes, seconds, deci-seconds, then optionally the direction '+' or '-' and the
// hours and minutes from UTC) to and from their text form, parses the three date forms of HTTP
// headers into a broken-down time, compares two such times, tests for a directory and scrambles
// bytes with a number. Every operation writes a [TRACE] entry line.
//
// Texts, octets and times handed back are new zero-filled heap blocks that the caller releases with
// free(); when one cannot be allocated the operation logs "Unable to allocate buffer !!! \n" and
// answers null.
#pragma once

#include <cstdint>
#include <ctime>

// Text of the octets: "%d-%d-%d,%d:%d:%d.%d" when *length is 8, "%d-%d-%d,%d:%d:%d.%d,%c%d:%d" when
// it is 11 or more (the first 11 octets are read; the direction octet is written as the character
// it holds, whatever that is); *length becomes the text's length. Null for null arguments, for
// lengths 0-7, 9 and 10 (fewer octets than the form reads), and for a zero direction octet, which
// would end the text in its middle.
char* ConvertToStringFromDateTime(const uint8_t* octets, int* length);
// Octets of a text "year-month-day,hour:minutes:seconds.deciseconds" (8 octets) optionally followed
// by ",<direction>hours:minutes" (11 octets); *length receives the count. The year goes into two
// octets as its low 16 bits, big-endian, and every further field into one octet as its low 8 bits
// (so 65536 gives year 0 and -1 month 255); the direction is any one character, stored as it is.
// A number too long for an int still gives its low bits. Null when the text has another number of
// fields than 7 or 10 (a field that is not a number ends the reading) or for null arguments.
uint8_t* ConvertToDateTimeFromString(const char* text, int* length);
// 0-11 for "Jan" ... "Dec" compared without regard to case; -1 otherwise (also for null).
int ParseMonth(const char* name);
// A new broken-down time from one of "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37
// GMT" (years since 1900 taken as written) or "Sun Nov 6 08:49:37 1994"; weekday and zone are read
// and ignored; tm_wday, tm_yday and tm_isdst stay 0. Null when the text fits none of the forms,
// the month is not a month name, or a number does not fit an int (the year also after 1900 is
// taken off).
struct tm* ParseDateTime(const char* text);
// 1 when a is later than b or equal to it (years, months, days, hours, minutes, seconds), else 0;
// 0 when either is null.
int CompareTime(const struct tm* a, const struct tm* b);
// True when the path names an existing directory; "\\" and "/" both separate components.
bool IsDirectory(const char* path);
// Exclusive-ors each of the n bytes with the low 8 bits of k, where k = number + 9, reduced mod 255
// when it is 256 or more. Applying it twice with the same number restores the bytes.
void EncryptDecryptKey(char* buffer, int n, int number);
