// Key strings of row units and the key table; see dataobjectkeys.h.
#include "store/persistence/dataobjectkeys.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "store/persistence/dataobjectcolumns.h"
#include "store/persistence/dataobjectinternal.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"
#include "store/values/valueconversion.h"

namespace dataobject_internal {

namespace {

constexpr int32_t kSmallestBucketCount = 100;

bool IsByteKind(uint8_t typeCode) {
  switch (typeCode) {
    case VEL_SQL_CHAR:
    case VEL_SQL_VARCHAR:
    case VEL_SQL_TEXT:
    case VEL_SQL_CLOB:
    case VEL_SQL_BLOB:
    case VEL_SQL_DECIMAL:
    case VEL_SQL_NUMERIC:
    case VEL_SQL_NOT_SUPPORTED_TYPE:
      return true;
    default:
      return false;
  }
}

// The text form of an integer read at the width it has (a value narrower than its type is read
// at its own width rather than past its end).
void IntegerText(const void* value, int32_t length, uint8_t typeCode, std::string* text) {
  const int typeWidth = IntegerTypeWidth(typeCode);
  const int width = length >= typeWidth ? typeWidth : length;
  const uint64_t bits = LoadStoredPrefix(value, width);
  char digits[24];
  std::to_chars_result written{};
  if (IsSignedIntegerType(typeCode)) {
    written = std::to_chars(digits, digits + sizeof(digits), SignExtendStored(bits, width));
  } else {
    written = std::to_chars(digits, digits + sizeof(digits), bits);
  }
  text->assign(digits, written.ptr);
}

// The text form of the other fixed kinds through the value conversions; a value shorter than
// its kind's width is read as if zero-filled.
void ConvertedText(const void* value, int32_t length, uint8_t typeCode, std::string* text) {
  unsigned char padded[32] = {};
  const int32_t width = StoredValueWidth(typeCode);
  const void* source = value;
  if (width > 0 && length < width && width <= static_cast<int32_t>(sizeof(padded))) {
    std::memcpy(padded, value, static_cast<size_t>(length > 0 ? length : 0));
    source = padded;
  }
  std::unique_ptr<char, decltype(&free)> converted(
      ConvertToStringFromColumnValue(source, typeCode), free);
  text->assign(converted != nullptr ? converted.get() : "");
}

// Appends "<length>:" and the bytes, with the bytes 0 and 1 escaped as 1 '0' and 1 '1' so that
// the key stays one zero-terminated text.
void AppendLengthPrefixed(const char* bytes, size_t length, std::string* key) {
  size_t escapes = 0;
  for (size_t i = 0; i < length; ++i) escapes += (bytes[i] == '\0' || bytes[i] == '\1') ? 1 : 0;
  char digits[24];
  const std::to_chars_result written =
      std::to_chars(digits, digits + sizeof(digits), length + escapes);
  key->append(digits, written.ptr);
  key->push_back(':');
  if (escapes == 0) {
    key->append(bytes, length);
    return;
  }
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] == '\0' || bytes[i] == '\1') {
      key->push_back('\1');
      key->push_back(bytes[i] == '\0' ? '0' : '1');
    } else {
      key->push_back(bytes[i]);
    }
  }
}

// The key from the definition positions of the unit's values.
bool KeyFromPositions(const TableDefn* table, const int32_t* positions, int32_t count,
                      const RowUnit* unit, std::string* key) {
  key->clear();
  AppendLengthPrefixed(table->name, std::strlen(table->name), key);
  const int32_t keyCount = PrimaryKeyCount(table);
  if (keyCount <= 0) {
    LogError("No Primary Keys mentioned for table %s. \n", table->name);
    return false;
  }
  for (int32_t k = 0; k < keyCount; ++k) {
    const int32_t keyPosition = PrimaryKeyPosition(table, k);
    int32_t column = -1;
    for (int32_t i = 0; i < count && column < 0; ++i) {
      if (keyPosition >= 0 && positions[i] == keyPosition) column = i;
    }
    if (column < 0 || column >= unit->columnCount) {
      LogError("\nALL PRIMARY KEY COLUMNS SHOULD BE SELECTED FOR %s\n", table->name);
      return false;
    }
    const ColumnDefn* keyColumn = DefinitionColumn(table, keyPosition);
    AppendKeyPart(unit->values[column], unit->lengths[column], keyColumn->dataType, key);
  }
  return true;
}

void RebuildKeyTable(DataObject* dataObject) {
  HashTable* old = dataObject->keyTable;
  HashTable* grown = NewKeyTable(old->bucketCount * 4);
  if (grown == nullptr) return;  // the old table keeps working, only slower
  for (int32_t b = 0; b < old->bucketCount; ++b) {
    for (const HashEntry* entry = old->buckets[b]; entry != nullptr; entry = entry->next) {
      if (entry->name != nullptr && PutHashValue(grown, entry->name, entry->value) != 1) {
        FreeKeyTable(grown);
        return;
      }
    }
  }
  FreeKeyTable(old);
  dataObject->keyTable = grown;
}

}  // namespace

void AppendKeyPart(const void* value, int32_t length, uint8_t typeCode, std::string* key) {
  if (value == nullptr) {
    key->push_back('N');
    return;
  }
  std::string text;
  if (IsIntegerType(typeCode)) {
    IntegerText(value, length, typeCode, &text);
  } else if (IsByteKind(typeCode)) {
    text.assign(static_cast<const char*>(value), static_cast<size_t>(length > 0 ? length : 0));
  } else {
    ConvertedText(value, length, typeCode, &text);
  }
  AppendLengthPrefixed(text.data(), text.size(), key);
}

bool UnitKey(const RowCollection* collection, const RowUnit* unit, std::string* key) {
  if (collection->tableDefn == nullptr) {
    LogError("No Table Definition found for table %s.\n", collection->tableName);
    return false;
  }
  return KeyFromPositions(collection->tableDefn, collection->definitionPositions,
                          collection->columnCount, unit, key);
}

HashTable* NewKeyTable(int32_t expectedKeys) {
  HashTable* table = static_cast<HashTable*>(calloc(1, sizeof(HashTable)));
  if (table == nullptr) return nullptr;
  const int32_t buckets = expectedKeys > kSmallestBucketCount ? expectedKeys : kSmallestBucketCount;
  if (!InitHashTable(table, buckets)) {
    free(table);
    return nullptr;
  }
  return table;
}

void FreeKeyTable(HashTable* table) {
  if (table == nullptr) return;
  FreeHashTable(table);
  free(table);
}

bool EnterKey(DataObject* dataObject, const char* key, RowUnit* unit) {
  if (dataObject == nullptr || dataObject->keyTable == nullptr || key == nullptr) return false;
  if (ContainsHashKey(dataObject->keyTable, key)) return false;
  if (PutHashValue(dataObject->keyTable, key, unit) != 1) return false;
  ++dataObject->keyCount;
  if (dataObject->keyCount > 2 * dataObject->keyTable->bucketCount) RebuildKeyTable(dataObject);
  return true;
}

RowUnit* UnitOfKey(const DataObject* dataObject, const char* key) {
  if (dataObject == nullptr || dataObject->keyTable == nullptr) return nullptr;
  return static_cast<RowUnit*>(GetHashValue(dataObject->keyTable, key));
}

}  // namespace dataobject_internal

using namespace dataobject_internal;

char* GenerateKeyString(RowUnit* unit, SelectQuery* query, Vector* columnList, MemPool* pool) {
  LogTrace("@@@@  Inside GenerateKeyString @@@@\n");
  if (query == nullptr && columnList == nullptr) {
    LogError("Cannot construct keystring.  Both selectQueryPtr and columnList are NULL");
    return nullptr;
  }
  if (unit == nullptr || unit->tableName == nullptr) return nullptr;
  const TableDefn* table = GetTableDefnByName(unit->tableName);
  if (table == nullptr) {
    LogError("No Table Definition found for table %s.\n", unit->tableName);
    return nullptr;
  }
  if (PrimaryKeyCount(table) <= 0) {
    LogError("No Primary Keys mentioned for table %s. \n", unit->tableName);
    return nullptr;
  }
  if (columnList == nullptr) columnList = GetColumnListFromSelectQuery(query, unit->tableName, pool);
  if (columnList == nullptr) return nullptr;
  // One position per listed name (-1 for a name the definition lacks), so that positions stay in
  // step with the unit's values.
  std::vector<int32_t> positions;
  for (const VectorNode* node = columnList->first; node != nullptr; node = node->next) {
    positions.push_back(DefinitionPosition(table, static_cast<const char*>(node->element)));
  }
  std::string key;
  if (!KeyFromPositions(table, positions.data(), static_cast<int32_t>(positions.size()), unit,
                        &key)) {
    return nullptr;
  }
  char* copy = nullptr;
  if (!AllocateAndSetPoolString(&copy, key.c_str(), pool)) return nullptr;
  LogTrace("KeyStr %s\n", copy);
  return copy;
}

bool CheckForPKEntry(const char* key, RowUnit* unit, DataObject* dataObject) {
  if (key == nullptr || dataObject == nullptr) return false;
  if (!EnterKey(dataObject, key, unit)) {
    LogDebug("HashKey %s Not Inserted\n", key);
    return false;
  }
  LogTrace("HashKey Inserted\n");
  return true;
}

bool CheckSelectedColumnsForPK(const char* tableName, SelectQuery* query, Vector* columnList,
                               MemPool* pool) {
  LogTrace("@@@@  Inside CheckSelectedColumnsForPK @@@@\n");
  const TableDefn* table = tableName != nullptr ? GetTableDefnByName(tableName) : nullptr;
  if (table == nullptr) {
    LogError("No Table Definition found for table %s.\n", tableName != nullptr ? tableName
                                                                                 : "(null)");
    return false;
  }
  if (PrimaryKeyCount(table) <= 0) {
    LogError("No Primary Keys mentioned for table %s. \n", tableName);
    return false;
  }
  if (columnList == nullptr) columnList = GetColumnListFromSelectQuery(query, tableName, pool);
  if (columnList == nullptr) return false;
  for (int32_t k = 0; k < PrimaryKeyCount(table); ++k) {
    const int32_t keyPosition = PrimaryKeyPosition(table, k);
    bool found = false;
    for (const VectorNode* node = columnList->first; node != nullptr && !found;
         node = node->next) {
      found = keyPosition >= 0 &&
              DefinitionPosition(table, static_cast<const char*>(node->element)) == keyPosition;
    }
    if (!found) {
      LogError("\nALL PRIMARY KEY COLUMNS SHOULD BE SELECTED FOR %s\n", tableName);
      return false;
    }
  }
  return true;
}
