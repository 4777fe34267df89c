// Column values between their text form and their stored form.
//
// The stored form of a value depends only on its column's type code: fixed-width little-endian
// integers and IEEE numbers, texts, VelDateTime records (11 bytes) for the date kinds, one byte for
// BOOLEAN, and the caller's bytes for the others. Every stored value lives in its own zero-filled
// heap block of its width plus one, whose last byte is zero; a null pointer is the SQL null. This
// module owns the three conversions and the strict decimal readers under them; what they return
// belongs to the caller (heap blocks are released with free(), pool texts live with their pool).
#pragma once

#include <cstdint>

#include "common/mempool.h"

// Text to stored form. *length holds the text's length on entry (the number of bytes taken for
// the byte-copy kinds) and the stored width on return. Null for a null text, a BOOLEAN text other
// than TRUE or FALSE, an unreadable date text, a type code above 22, or lack of memory.
void* ConvertToColumnValueFromString(const char* text, int32_t* length, uint8_t typeCode);

// Stored form to a new heap text; "NULL" for a null value, null for code 0 and codes above 22.
char* ConvertToStringFromColumnValue(const void* value, uint8_t typeCode);

// Stored form to a text in the pool, for codes 1 to 15 and 19; null otherwise and for a null
// value (callers handle SQL null before they ask).
char* ConvertToPoolStringFromColumnValue(const void* value, uint8_t typeCode, MemPool* pool);

// Strict readers: an optional sign, then digits (and for the double a point and digits) up to the
// end of the text; anything else gives 0. Integers wrap in two's complement.
int32_t ConvertToIntFromString(const char* text);
int64_t ConvertToInt64FromString(const char* text);
double ConvertToDoubleFromString(const char* text);

// The stored width of a value of a fixed-width type code, or -1 for the kinds whose width is the
// caller's length or the text's length.
int32_t StoredValueWidth(uint8_t typeCode);
