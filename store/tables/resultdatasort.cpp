// Sorting a result by one column; see resultdatasort.h.
#include "store/tables/resultdatasort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "agent/logging/logwriter.h"
#include "store/base/entrytrace.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"

namespace {

// Bytes of a stored value, read at its stored width.
struct ByteKey {
  const unsigned char* bytes;
  int32_t length;
};

bool BytesLess(const ByteKey& a, const ByteKey& b) {
  const int32_t common = std::min(a.length, b.length);
  const int order = common > 0 ? memcmp(a.bytes, b.bytes, static_cast<size_t>(common)) : 0;
  return order != 0 ? order < 0 : a.length < b.length;
}

// Bytes with their first eight in one number (big-endian, zero-padded), so that most comparisons
// of a large sort decide without reaching the row's value. Two prefixes that differ order as the
// bytes do: at the first differing position either both have a byte, or the shorter value has
// ended and is a beginning of the longer one.
struct PrefixedBytesKey {
  uint64_t prefix;
  ByteKey bytes;
};

PrefixedBytesKey ReadPrefixedBytesKey(const void* value, int32_t length) {
  PrefixedBytesKey key{0, {static_cast<const unsigned char*>(value), std::max(length, 0)}};
  for (int32_t i = 0; i < 8; ++i) {
    key.prefix = key.prefix << 8 | (i < key.bytes.length ? key.bytes.bytes[i] : 0);
  }
  return key;
}

bool PrefixedBytesLess(const PrefixedBytesKey& a, const PrefixedBytesKey& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  return BytesLess(a.bytes, b.bytes);
}

// A DECIMAL or NUMERIC text split into what orders it: sign, integer digits without leading
// zeros, fraction digits without trailing zeros. Texts that are no decimal number keep their bytes.
struct DecimalKey {
  bool isNumber;
  bool negative;
  ByteKey integerDigits;
  ByteKey fractionDigits;
  ByteKey text;
};

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

DecimalKey ReadDecimalKey(const unsigned char* bytes, int32_t length) {
  DecimalKey key{false, false, {bytes, 0}, {bytes, 0}, {bytes, length}};
  int32_t at = 0;
  if (at < length && (bytes[at] == '+' || bytes[at] == '-')) key.negative = bytes[at++] == '-';
  const int32_t integerStart = at;
  while (at < length && IsDigit(bytes[at])) ++at;
  const int32_t integerEnd = at;
  int32_t fractionStart = at;
  int32_t fractionEnd = at;
  if (at < length && bytes[at] == '.') {
    fractionStart = ++at;
    while (at < length && IsDigit(bytes[at])) ++at;
    fractionEnd = at;
  }
  if (at != length || (integerEnd == integerStart && fractionEnd == fractionStart)) return key;
  int32_t first = integerStart;
  while (first < integerEnd && bytes[first] == '0') ++first;
  int32_t last = fractionEnd;
  while (last > fractionStart && bytes[last - 1] == '0') --last;
  key.isNumber = true;
  key.integerDigits = {bytes + first, integerEnd - first};
  key.fractionDigits = {bytes + fractionStart, last - fractionStart};
  // Zero has no sign: -0 and 0.00 equal 0.
  if (key.integerDigits.length == 0 && key.fractionDigits.length == 0) key.negative = false;
  return key;
}

// Orders two non-negative decimals by magnitude.
bool MagnitudeLess(const DecimalKey& a, const DecimalKey& b) {
  if (a.integerDigits.length != b.integerDigits.length) {
    return a.integerDigits.length < b.integerDigits.length;
  }
  if (BytesLess(a.integerDigits, b.integerDigits)) return true;
  if (BytesLess(b.integerDigits, a.integerDigits)) return false;
  return BytesLess(a.fractionDigits, b.fractionDigits);
}

bool DecimalLess(const DecimalKey& a, const DecimalKey& b) {
  if (a.isNumber != b.isNumber) return a.isNumber;
  if (!a.isNumber) return BytesLess(a.text, b.text);
  if (a.negative != b.negative) return a.negative;
  return a.negative ? MagnitudeLess(b, a) : MagnitudeLess(a, b);
}

// NaN orders after every number, so that the order stays a strict weak ordering.
bool FloatingLess(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// A date-time in calendar order; a part the record does not hold counts as zero.
uint64_t DateTimeKey(const VelDateTime& value) {
  uint64_t key = 0;
  if (value.hasDate == 1) {
    key |= static_cast<uint64_t>(value.date.year) << 40 |
           static_cast<uint64_t>(value.date.month) << 32 |
           static_cast<uint64_t>(value.date.day) << 24;
  }
  if (value.hasTime == 1) {
    key |= static_cast<uint64_t>(value.time.hour) << 16 |
           static_cast<uint64_t>(value.time.minute) << 8 | value.time.second;
  }
  return key;
}

// The integer a stored value holds, read at its type's width; a value stored narrower than its
// type is read at the width it has (never past its buffer). False when nothing can be read.
bool ReadStoredInteger(const void* value, int32_t length, uint8_t typeCode, uint64_t* bits,
                       int* width) {
  const int typeWidth = typeCode == VEL_SQL_BOOLEAN ? 1 : IntegerTypeWidth(typeCode);
  const int readable = std::min<int>(typeWidth, length);
  if (readable <= 0) return false;
  *bits = LoadStoredPrefix(value, readable);
  *width = readable;
  return true;
}

template <typename Key>
struct SortItem {
  Key key;
  RowObject* row;
};

// Reads every entry's key once, sorts the rows with a key stably, and hands the rows back to the
// entries in the new order: absent keys (and keys readKey cannot read) are the smallest, so their
// rows come first ascending and last descending, in their result order. The entries keep their
// places, so the last pass walks them in list order instead of jumping through memory as
// relinking would. readKey(value, length, Key*) answers false for a value it cannot read.
template <typename Key, typename ReadKey, typename Less>
void SortEntries(ResultData* resultData, size_t entryCount, int32_t position, bool ascending,
                 ReadKey readKey, Less less) {
  std::vector<SortItem<Key>> items;
  std::vector<RowObject*> absent;
  items.reserve(entryCount);
  for (ResultRowEntry* entry = resultData->rows; entry != nullptr; entry = entry->next) {
    RowObject* row = entry->row;
    SortItem<Key> item{Key{}, row};
    const bool present =
        row != nullptr && row->values != nullptr && row->values[position] != nullptr &&
        readKey(row->values[position], row->lengths != nullptr ? row->lengths[position] : 0,
                &item.key);
    if (present) {
      items.push_back(item);
    } else {
      absent.push_back(row);
    }
  }
  if (ascending) {
    std::stable_sort(items.begin(), items.end(),
                     [less](const SortItem<Key>& a, const SortItem<Key>& b) {
                       return less(a.key, b.key);
                     });
  } else {
    std::stable_sort(items.begin(), items.end(),
                     [less](const SortItem<Key>& a, const SortItem<Key>& b) {
                       return less(b.key, a.key);
                     });
  }
  // Nothing below allocates: the entries are rewritten whole or not at all.
  ResultRowEntry* entry = resultData->rows;
  if (ascending) {
    for (RowObject* row : absent) entry->row = row, entry = entry->next;
  }
  for (const SortItem<Key>& item : items) entry->row = item.row, entry = entry->next;
  if (!ascending) {
    for (RowObject* row : absent) entry->row = row, entry = entry->next;
  }
}

void SortByType(ResultData* resultData, size_t entries, int32_t position, uint8_t typeCode,
                bool ascending) {
  switch (typeCode) {
    case VEL_SQL_TINYINT:
    case VEL_SQL_SMALLINT:
    case VEL_SQL_INT:
    case VEL_SQL_BIGINT:
      SortEntries<int64_t>(
          resultData, entries, position, ascending,
          [typeCode](const void* value, int32_t length, int64_t* key) {
            uint64_t bits = 0;
            int width = 0;
            if (!ReadStoredInteger(value, length, typeCode, &bits, &width)) return false;
            *key = SignExtendStored(bits, width);
            return true;
          },
          [](int64_t a, int64_t b) { return a < b; });
      return;
    case VEL_SQL_UNSIGNED_TINYINT:
    case VEL_SQL_UNSIGNED_SMALLINT:
    case VEL_SQL_UNSIGNED_INT:
    case VEL_SQL_UNSIGNED_LONG_INT:
    case VEL_SQL_BOOLEAN:
      SortEntries<uint64_t>(
          resultData, entries, position, ascending,
          [typeCode](const void* value, int32_t length, uint64_t* key) {
            int width = 0;
            return ReadStoredInteger(value, length, typeCode, key, &width);
          },
          [](uint64_t a, uint64_t b) { return a < b; });
      return;
    case VEL_SQL_FLOAT:
    case VEL_SQL_REAL:
    case VEL_SQL_DOUBLE:
      SortEntries<double>(
          resultData, entries, position, ascending,
          [typeCode](const void* value, int32_t length, double* key) {
            if (typeCode == VEL_SQL_DOUBLE) {
              if (length < static_cast<int32_t>(sizeof(double))) return false;
              memcpy(key, value, sizeof(double));
              return true;
            }
            float single = 0;
            if (length < static_cast<int32_t>(sizeof(float))) return false;
            memcpy(&single, value, sizeof(float));
            *key = single;
            return true;
          },
          FloatingLess);
      return;
    case VEL_SQL_DECIMAL:
    case VEL_SQL_NUMERIC:
      SortEntries<DecimalKey>(
          resultData, entries, position, ascending,
          [](const void* value, int32_t length, DecimalKey* key) {
            *key = ReadDecimalKey(static_cast<const unsigned char*>(value), std::max(length, 0));
            return true;
          },
          DecimalLess);
      return;
    case VEL_SQL_DATE:
    case VEL_SQL_TIME:
    case VEL_SQL_DATETIME:
      SortEntries<uint64_t>(
          resultData, entries, position, ascending,
          [](const void* value, int32_t length, uint64_t* key) {
            if (length < VEL_DATETIME_WIDTH) return false;
            VelDateTime record;
            memcpy(&record, value, sizeof(record));
            *key = DateTimeKey(record);
            return true;
          },
          [](uint64_t a, uint64_t b) { return a < b; });
      return;
    default:
      SortEntries<PrefixedBytesKey>(
          resultData, entries, position, ascending,
          [](const void* value, int32_t length, PrefixedBytesKey* key) {
            *key = ReadPrefixedBytesKey(value, length);
            return true;
          },
          PrefixedBytesLess);
      return;
  }
}

}  // namespace

bool SortResultSet(ResultData* resultData, const char* columnName, int order) {
  LogEntry("SortResultSet");
  if (resultData == nullptr || columnName == nullptr) return false;
  const Vector* columns = ResultColumns(resultData);
  if (columns == nullptr || columns->count == 0 || resultData->columnCount <= 0) return false;
  const int32_t position = FindResultColumnPosition(resultData, columnName);
  if (position < 0) return false;

  try {
    size_t entries = 0;
    for (const ResultRowEntry* entry = resultData->rows; entry != nullptr; entry = entry->next) {
      ++entries;
    }
    if (entries == 1) {
      if (resultData->rowCount != 1) return false;
      LogDebug("Number of Rows is 1 for the Relvar to be Sorted \n");
      return true;
    }
    // The entries are relinked only after the keys are sorted, so running out of memory before
    // leaves the result as it was.
    if (entries > 0) {
      SortByType(resultData, entries, position, ResultColumnTypeAt(resultData, position),
                 order == SORT_ASCENDING);
    }
  } catch (const std::bad_alloc&) {
    LogError("Unable to allocate memory\n");
    return false;
  }
  resultData->cursor = nullptr;
  return true;
}
