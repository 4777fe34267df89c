// Integer values in their stored form: little-endian bytes, 1, 2, 4 or 8 of them by type code,
// whatever the host's byte order.
//
// Every reader and writer of stored integers (the value conversions, the criteria evaluation, the
// row operations, the SQL literal writer) goes through these, so a stored integer means the same
// everywhere. Inline because criteria evaluation reads one per row and leaf.
#pragma once

#include <cstdint>

#include "store/values/typecodes.h"

// True for the eight integer kinds, TINYINT to UNSIGNED_LONG_INT.
inline bool IsIntegerType(uint8_t typeCode) {
  return typeCode >= VEL_SQL_TINYINT && typeCode <= VEL_SQL_UNSIGNED_LONG_INT;
}

// True for the unsigned integer kinds (the even codes 2 to 8).
inline bool IsUnsignedIntegerType(uint8_t typeCode) {
  return IsIntegerType(typeCode) && typeCode % 2 == 0;
}

// True for the signed integer kinds (the odd codes 1 to 7).
inline bool IsSignedIntegerType(uint8_t typeCode) {
  return IsIntegerType(typeCode) && typeCode % 2 == 1;
}

// The stored width of an integer kind: 1, 2, 4, or 8 for the BIGINT kinds and any other code.
inline int IntegerTypeWidth(uint8_t typeCode) {
  switch (typeCode) {
    case VEL_SQL_TINYINT:
    case VEL_SQL_UNSIGNED_TINYINT: return 1;
    case VEL_SQL_SMALLINT:
    case VEL_SQL_UNSIGNED_SMALLINT: return 2;
    case VEL_SQL_INT:
    case VEL_SQL_UNSIGNED_INT: return 4;
    default: return 8;
  }
}

// The width at which a column holds generated identifiers (positive 32-bit numbers): 4 or 8 for
// the 4- and 8-byte integer kinds, 0 for any kind that cannot hold them.
inline int32_t GeneratedIdentifierWidth(uint8_t typeCode) {
  switch (typeCode) {
    case VEL_SQL_INT:
    case VEL_SQL_UNSIGNED_INT: return 4;
    case VEL_SQL_BIGINT:
    case VEL_SQL_UNSIGNED_LONG_INT: return 8;
    default: return 0;
  }
}

// The width bytes at stored as an unsigned number; width is 1, 2, 4 or 8 (anything else reads 8).
inline uint64_t LoadStoredUnsigned(const void* stored, int width) {
  const unsigned char* b = static_cast<const unsigned char*>(stored);
  switch (width) {
    case 1: return b[0];
    case 2: return static_cast<uint64_t>(b[0]) | static_cast<uint64_t>(b[1]) << 8;
    case 4:
      return static_cast<uint64_t>(b[0]) | static_cast<uint64_t>(b[1]) << 8 |
             static_cast<uint64_t>(b[2]) << 16 | static_cast<uint64_t>(b[3]) << 24;
    default: {
      uint64_t value = 0;
      for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(b[i]) << (8 * i);
      return value;
    }
  }
}

// The first count bytes at stored (0 to 8, lowest first) as an unsigned number: for a value
// stored narrower than its type, read at the width it has.
inline uint64_t LoadStoredPrefix(const void* stored, int count) {
  const unsigned char* b = static_cast<const unsigned char*>(stored);
  uint64_t value = 0;
  for (int i = 0; i < count && i < 8; ++i) value |= static_cast<uint64_t>(b[i]) << (8 * i);
  return value;
}

// The low width bytes of value as a signed number of that width, sign-extended (0 for a width
// of 0 or less).
inline int64_t SignExtendStored(uint64_t value, int width) {
  if (width <= 0) return 0;
  if (width >= 8) return static_cast<int64_t>(value);
  const uint64_t signBit = uint64_t{1} << (8 * width - 1);
  const uint64_t mask = (uint64_t{1} << (8 * width)) - 1;
  return static_cast<int64_t>(((value & mask) ^ signBit) - signBit);
}

// The width bytes at stored as a signed number, sign-extended.
inline int64_t LoadStoredSigned(const void* stored, int width) {
  return SignExtendStored(LoadStoredUnsigned(stored, width), width);
}

// Writes the low width bytes of value, lowest first.
inline void StoreInteger(uint64_t value, int width, unsigned char* out) {
  for (int i = 0; i < width; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}
