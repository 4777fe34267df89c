// Helpers shared by the data-object modules; see dataobjectinternal.h.
#include "store/persistence/dataobjectinternal.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "store/db/seqgen.h"
#include "store/records/tablerecords.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"
#include "store/values/valueconversion.h"

namespace dataobject_internal {

// Provides the groundwork the data-object modules share: column look-ups in a table definition,
// zero-filled and copied blocks in a memory pool, pool-built row units and collections,
// primary-key strings, and a hash table from those keys to units. A collection records each
// column's definition position once, when it is made. KeyFromPositions later finds each
// primary-key column among those positions and appends one length-prefixed text part per value
// through AppendKeyPart. EnterKey, RemoveKey and UnitOfKey keep the key table and the object's
// keyCount in step. EnterKey quadruples the bucket count once the keys outnumber twice the
// buckets.
int32_t DefinitionColumnCount(const TableDefn* table) {
  return table != nullptr && table->columns != nullptr ? table->columns->count : 0;
}

// Makes one pass: an exact match returns at once, while only the first case-insensitive match is
// remembered. For columns "Id" and "ID", asking for "ID" gives 1 and asking for "id" gives 0.
int32_t DefinitionPosition(const TableDefn* table, const char* columnName) {
  if (table == nullptr || table->columns == nullptr || columnName == nullptr) return -1;
  int32_t position = 0;
  int32_t folded = -1;
  for (const VectorNode* node = table->columns->first; node != nullptr;
       node = node->next, ++position) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    // The loop header still advances position past a skipped entry, so positions stay list
    // indices.
    if (column == nullptr || column->name == nullptr) continue;
    if (std::strcmp(column->name, columnName) == 0) return position;
    if (folded < 0 && StringCompareNoCase(column->name, columnName) == 0) folded = position;
  }
  return folded;
}

// A position past the end of the list walks off the last node and gives none.
const ColumnDefn* DefinitionColumn(const TableDefn* table, int32_t position) {
  if (table == nullptr || table->columns == nullptr || position < 0) return nullptr;
  const VectorNode* node = table->columns->first;
  for (int32_t i = 0; i < position && node != nullptr; ++i) node = node->next;
  return node != nullptr ? static_cast<const ColumnDefn*>(node->element) : nullptr;
}

int32_t PrimaryKeyCount(const TableDefn* table) {
  if (table == nullptr || table->constraints == nullptr) return 0;
  return table->constraints->primaryKeyCount;
}

// The bounds check also covers a null table, because PrimaryKeyCount answers 0 for it. A key name
// that no column carries maps to -1.
int32_t PrimaryKeyPosition(const TableDefn* table, int32_t i) {
  if (i < 0 || i >= PrimaryKeyCount(table)) return -1;
  return DefinitionPosition(table, table->constraints->primaryKeyColumns[i]);
}

void* ZeroedFromPool(MemPool* pool, size_t size) {
  // A zero size is asked for as one byte, so a unit or collection with no columns still gets a
  // non-null array and passes its caller's null checks.
  void* block = AllocateFromMemPool(pool, size == 0 ? 1 : size);
  if (block != nullptr) std::memset(block, 0, size == 0 ? 1 : size);
  return block;
}

void* CopyToPool(const void* bytes, int32_t length, MemPool* pool) {
  char* copy = nullptr;
  if (!AllocateAndSetPoolNString(&copy, static_cast<const char*>(bytes), length, pool)) {
    return nullptr;
  }
  return copy;
}

RowUnit* NewPoolUnit(const char* tableName, int32_t columnCount, MemPool* pool) {
  // Rejected before the size_t cast below, where a negative count would turn into a huge size.
  if (columnCount < 0) return nullptr;
  RowUnit* unit = static_cast<RowUnit*>(ZeroedFromPool(pool, sizeof(RowUnit)));
  if (unit == nullptr) return nullptr;
  const size_t count = static_cast<size_t>(columnCount);
  unit->values = static_cast<void**>(ZeroedFromPool(pool, count * sizeof(void*)));
  unit->lengths = static_cast<int32_t*>(ZeroedFromPool(pool, count * sizeof(int32_t)));
  // On failure the blocks already taken stay in the pool until the pool goes.
  if (unit->values == nullptr || unit->lengths == nullptr ||
      !AllocateAndSetPoolString(&unit->tableName, tableName, pool)) {
    return nullptr;
  }
  unit->columnCount = columnCount;
  return unit;
}

RowCollection* NewPoolCollection(const char* tableName, TableDefn* tableDefn,
                                 const char* const* columnNames, const uint8_t* columnTypes,
                                 int32_t columnCount, MemPool* pool) {
  RowCollection* collection =
      static_cast<RowCollection*>(ZeroedFromPool(pool, sizeof(RowCollection)));
  if (collection == nullptr) return nullptr;
  const size_t count = static_cast<size_t>(columnCount);
  // Each array has one slot more than columnCount. Zeroing leaves that slot empty, so columnNames
  // ends in a null pointer.
  collection->columnNames = static_cast<char**>(ZeroedFromPool(pool, (count + 1) * sizeof(char*)));
  collection->columnTypes = static_cast<uint8_t*>(ZeroedFromPool(pool, count + 1));
  collection->definitionPositions =
      static_cast<int32_t*>(ZeroedFromPool(pool, (count + 1) * sizeof(int32_t)));
  if (collection->columnNames == nullptr || collection->columnTypes == nullptr ||
      collection->definitionPositions == nullptr ||
      !AllocateAndSetPoolString(&collection->tableName, tableName, pool)) {
    return nullptr;
  }
  for (int32_t i = 0; i < columnCount; ++i) {
    if (!AllocateAndSetPoolString(&collection->columnNames[i], columnNames[i], pool)) {
      return nullptr;
    }
    // Without a type array, every column gets type code 0.
    collection->columnTypes[i] = columnTypes != nullptr ? columnTypes[i] : 0;
    // A name the definition lacks, or any name when tableDefn is null, records -1. Such a column
    // never matches a primary-key position in KeyFromPositions.
    collection->definitionPositions[i] = DefinitionPosition(tableDefn, columnNames[i]);
  }
  collection->columnCount = columnCount;
  collection->tableDefn = tableDefn;
  return collection;
}

RowCollection* FindCollection(const DataObject* dataObject, const char* tableName) {
  if (dataObject == nullptr || tableName == nullptr) return nullptr;
  for (RowCollection* collection = dataObject->firstCollection; collection != nullptr;
       collection = collection->next) {
    // The first collection in the chain whose name matches wins.
    if (StringCompareNoCase(collection->tableName, tableName) == 0) return collection;
  }
  return nullptr;
}

int32_t CollectionColumn(const RowCollection* collection, const char* columnName) {
  if (collection == nullptr || columnName == nullptr) return -1;
  for (int32_t i = 0; i < collection->columnCount; ++i) {
    // Unlike FindCollection this compares exactly, so "ID" does not find "id". MergeDataObject's
    // column map relies on this.
    if (std::strcmp(collection->columnNames[i], columnName) == 0) return i;
  }
  return -1;
}

namespace {

// The least bucket count NewKeyTable makes, even for a zero or negative expectation.
constexpr int32_t kSmallestBucketCount = 100;

// For these kinds AppendKeyPart copies the stored bytes into the key as they stand, with no
// conversion.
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
  // A value shorter than its type is read at its own length. For example, a 2-byte value of a
  // 4-byte type loads 2 bytes, and a signed type sign-extends from bit 15.
  const int width = length >= typeWidth ? typeWidth : length;
  const uint64_t bits = LoadStoredPrefix(value, width);
  // Holds the longest 64-bit decimal: 20 characters, counting a minus sign.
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
  // Padding applies only when the value is short and the kind's width fits the buffer; otherwise
  // the value is converted in place.
  if (width > 0 && length < width && width <= static_cast<int32_t>(sizeof(padded))) {
    // A negative length copies nothing, so the value reads as all zero.
    std::memcpy(padded, value, static_cast<size_t>(length > 0 ? length : 0));
    source = padded;
  }
  // The converted text is released with free. A null result gives an empty part, "0:".
  std::unique_ptr<char, decltype(&free)> converted(
      ConvertToStringFromColumnValue(source, typeCode), free);
  text->assign(converted != nullptr ? converted.get() : "");
}

// Appends "<length>:" and the bytes, with the bytes 0 and 1 escaped as 1 '0' and 1 '1' so that
// the key stays one zero-terminated text.
void AppendLengthPrefixed(const char* bytes, size_t length, std::string* key) {
  size_t escapes = 0;
  // The prefix counts the escaped length. For example, the bytes 'a', 0, 'b' give the prefix "4:"
  // followed by 'a', byte 1, '0', 'b'.
  for (size_t i = 0; i < length; ++i) escapes += (bytes[i] == '\0' || bytes[i] == '\1') ? 1 : 0;
  char digits[24];
  const std::to_chars_result written =
      std::to_chars(digits, digits + sizeof(digits), length + escapes);
  key->append(digits, written.ptr);
  key->push_back(':');
  // When nothing needs escaping, the bytes are appended in one step.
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

// Links a key text that lives in the table's pool to the end of its bucket's chain (the head
// holds it when the bucket is empty), as PutHashValue would.
bool PlaceKey(HashTable* table, char* key, void* value, MemPool* pool) {
  // Each bucket slot points at an embedded head entry, and a head with a null name marks an empty
  // bucket. PlaceKey does no duplicate check; EnterKey does that before calling it.
  HashEntry* head = table->buckets[GetHashIndex(table, key)];
  HashEntry* entry = head;
  if (head->name != nullptr) {
    HashEntry* last = head;
    while (last->next != nullptr) last = last->next;
    // The new entry is zeroed, so its next is null and it ends the chain.
    entry = static_cast<HashEntry*>(ZeroedFromPool(pool, sizeof(HashEntry)));
    if (entry == nullptr) return false;
    last->next = entry;
  }
  entry->name = key;
  entry->value = value;
  return true;
}

// A table four times the size with the same entries; the key texts stay where they are.
void RebuildKeyTable(DataObject* dataObject) {
  HashTable* old = dataObject->keyTable;
  // For example, 100 buckets grow to 400. Because a rebuild runs once keyCount exceeds 200, that
  // brings the load back to about half a key per bucket.
  HashTable* grown = NewKeyTable(old->bucketCount * 4, dataObject->pool);
  if (grown == nullptr) return;  // the old table keeps working, only slower
  for (int32_t b = 0; b < old->bucketCount; ++b) {
    for (const HashEntry* entry = old->buckets[b]; entry != nullptr; entry = entry->next) {
      // Empty heads are skipped, and chained entries are placed again under the new bucket count.
      if (entry->name != nullptr &&
          !PlaceKey(grown, entry->name, entry->value, dataObject->pool)) {
        return;  // the old table stays whole; the part-built one stays in the pool
      }
    }
  }
  // The switch happens only after every entry is placed. The old table stays in the pool unused.
  dataObject->keyTable = grown;
}

}  // namespace

void AppendKeyPart(const void* value, int32_t length, uint8_t typeCode, std::string* key) {
  if (value == nullptr) {
    // The NULL mark carries no prefix and cannot be mistaken for one, since every prefix starts
    // with a digit.
    key->push_back('N');
    return;
  }
  std::string text;
  if (IsIntegerType(typeCode)) {
    IntegerText(value, length, typeCode, &text);
  } else if (IsByteKind(typeCode)) {
    // A negative length gives an empty text, "0:".
    text.assign(static_cast<const char*>(value), static_cast<size_t>(length > 0 ? length : 0));
  } else {
    ConvertedText(value, length, typeCode, &text);
  }
  // For example, a 4-byte integer holding 42 appends "2:42".
  AppendLengthPrefixed(text.data(), text.size(), key);
}

bool UnitKey(const RowCollection* collection, const RowUnit* unit, std::string* key) {
  if (collection->tableDefn == nullptr) {
    LogError("No Table Definition found for table %s.\n", collection->tableName);
    return false;
  }
  // Uses the positions worked out when the collection was made, so no names are looked up again.
  return KeyFromPositions(collection->tableDefn, collection->definitionPositions,
                          collection->columnCount, unit, key);
}

// Every part of the table lives in the object's pool and goes with it: a table for a large
// result costs no heap blocks to make and free. Heap blocks allocated after the result set and
// freed with the object would leave the top of the heap free, and the C library would then hand
// the whole heap, the result set's memory with it, back to the system at the next fetch, which
// would fault it all in again.
HashTable* NewKeyTable(int32_t expectedKeys, MemPool* pool) {
  // For example, expecting 50 keys gives 100 buckets, and expecting 5000 gives 5000.
  const int32_t buckets = expectedKeys > kSmallestBucketCount ? expectedKeys : kSmallestBucketCount;
  const size_t count = static_cast<size_t>(buckets);
  HashTable* table = static_cast<HashTable*>(ZeroedFromPool(pool, sizeof(HashTable)));
  // The slot array is not zeroed, because the loop below sets every slot.
  HashEntry** slots =
      static_cast<HashEntry**>(AllocateFromMemPool(pool, count * sizeof(HashEntry*)));
  // The heads are zeroed, so every bucket starts empty with a null name.
  HashEntry* heads = static_cast<HashEntry*>(ZeroedFromPool(pool, count * sizeof(HashEntry)));
  // Blocks taken before a failure stay in the pool.
  if (table == nullptr || slots == nullptr || heads == nullptr) return nullptr;
  for (size_t b = 0; b < count; ++b) slots[b] = &heads[b];
  table->buckets = slots;
  table->bucketCount = buckets;
  return table;
}

bool SizeKeyTable(DataObject* dataObject, int32_t expectedKeys) {
  // A new table is made only while no key has been entered, so no entries need moving. A missing
  // table, or one with enough buckets already, is left as it is and still reports success.
  if (dataObject->keyTable == nullptr || dataObject->keyCount != 0 ||
      expectedKeys <= dataObject->keyTable->bucketCount) {
    return true;
  }
  HashTable* sized = NewKeyTable(expectedKeys, dataObject->pool);
  if (sized == nullptr) return false;
  // The replaced empty table stays in the pool.
  dataObject->keyTable = sized;
  return true;
}

bool EnterKey(DataObject* dataObject, const char* key, RowUnit* unit) {
  if (dataObject == nullptr || dataObject->keyTable == nullptr || key == nullptr) return false;
  HashTable* table = dataObject->keyTable;
  const HashEntry* head = table->buckets[GetHashIndex(table, key)];
  // The chain is walked only when the head is occupied, because an empty head has no name to
  // compare.
  for (const HashEntry* entry = head->name != nullptr ? head : nullptr; entry != nullptr;
       entry = entry->next) {
    if (std::strcmp(entry->name, key) == 0) return false;
  }
  char* text = nullptr;
  // The key text is copied into the pool, so the caller's string may go once EnterKey returns.
  if (!AllocateAndSetPoolString(&text, key, dataObject->pool) ||
      !PlaceKey(table, text, unit, dataObject->pool)) {
    return false;
  }
  ++dataObject->keyCount;
  // For example, with 100 buckets the 201st key triggers a rebuild. A rebuild that fails leaves
  // the insert standing.
  if (dataObject->keyCount > 2 * table->bucketCount) RebuildKeyTable(dataObject);
  return true;
}

bool RemoveKey(DataObject* dataObject, const char* key) {
  if (dataObject == nullptr || dataObject->keyTable == nullptr || key == nullptr) return false;
  HashTable* table = dataObject->keyTable;
  HashEntry* head = table->buckets[GetHashIndex(table, key)];
  if (head->name == nullptr) return false;
  if (std::strcmp(head->name, key) == 0) {
    // The head keeps its place: its follower, if any, moves into it.
    *head = head->next != nullptr ? *head->next : HashEntry{};
  } else {
    HashEntry* previous = head;
    // Only the entries after the head are compared here; the head was checked above.
    while (previous->next != nullptr && std::strcmp(previous->next->name, key) != 0) {
      previous = previous->next;
    }
    if (previous->next == nullptr) return false;
    previous->next = previous->next->next;
  }
  --dataObject->keyCount;  // the entry and its text stay in the pool until the object goes
  return true;
}

RowUnit* UnitOfKey(const DataObject* dataObject, const char* key) {
  if (dataObject == nullptr || dataObject->keyTable == nullptr) return nullptr;
  return static_cast<RowUnit*>(GetHashValue(dataObject->keyTable, key));
}

// The key from the definition positions of the unit's values.
bool KeyFromPositions(const TableDefn* table, const int32_t* positions, int32_t count,
                      const RowUnit* unit, std::string* key) {
  // The table's name goes in before the key-count check, so a false return can leave part of a key
  // in the string.
  key->clear();
  // For example, table "t" with one key column holding the integer 7 gives the key "1:t1:7".
  AppendLengthPrefixed(table->name, std::strlen(table->name), key);
  const int32_t keyCount = PrimaryKeyCount(table);
  if (keyCount <= 0) {
    LogError("No Primary Keys mentioned for table %s. \n", table->name);
    return false;
  }
  for (int32_t k = 0; k < keyCount; ++k) {
    const int32_t keyPosition = PrimaryKeyPosition(table, k);
    int32_t column = -1;
    // The first value whose position matches is taken. A key position of -1 matches nothing, so a
    // key name the definition lacks fails below.
    for (int32_t i = 0; i < count && column < 0; ++i) {
      if (keyPosition >= 0 && positions[i] == keyPosition) column = i;
    }
    // A key column found among the positions but lying beyond the unit's own columnCount also
    // fails.
    if (column < 0 || column >= unit->columnCount) {
      LogError("\nALL PRIMARY KEY COLUMNS SHOULD BE SELECTED FOR %s\n", table->name);
      return false;
    }
    const ColumnDefn* keyColumn = DefinitionColumn(table, keyPosition);
    // The type comes from the definition rather than from the collection's column types, so equal
    // values give equal keys whichever column types were recorded.
    AppendKeyPart(unit->values[column], unit->lengths[column], keyColumn->dataType, key);
  }
  return true;
}

bool FillNewUnit(const RowCollection* collection, RowUnit* unit, MemPool* pool) {
  for (int32_t i = 0; i < collection->columnCount; ++i) {
    // Only absent values are filled, so values the caller gave are never replaced. A generator
    // takes precedence over a default.
    if (unit->values[i] != nullptr) continue;
    const ColumnDefn* column =
        DefinitionColumn(collection->tableDefn, collection->definitionPositions[i]);
    if (column == nullptr) continue;
    if (column->generatorName != nullptr) {
      // A width of 0 means the column's type cannot hold a generated number.
      const int32_t width = GeneratedIdentifierWidth(column->dataType);
      if (width == 0) {
        LogError("Column %s of table %s cannot hold the values of generator %s; the row is not "
                 "inserted\n",
                 column->name, collection->tableName, column->generatorName);
        return false;
      }
      const int32_t generated = GenerateID(collection->tableDefn->name, column);
      if (generated < 0) {
        LogError("Generator %s gave no value for column %s of table %s; the row is not "
                 "inserted\n",
                 column->generatorName, column->name, collection->tableName);
        return false;
      }
      unsigned char bytes[8];
      // The generated number is sign-extended to 64 bits and stored in the column's width.
      StoreInteger(static_cast<uint64_t>(static_cast<int64_t>(generated)), width, bytes);
      unit->values[i] = CopyToPool(bytes, width, pool);
      if (unit->values[i] == nullptr) return false;
      unit->lengths[i] = width;
    } else if (column->defaultValue != nullptr) {
      // The default is copied with its recorded length.
      unit->values[i] = CopyToPool(column->defaultValue, column->defaultValueLength, pool);
      if (unit->values[i] == nullptr) return false;
      unit->lengths[i] = column->defaultValueLength;
    }
  }
  return true;
}

RowUnit* CopyUnitForCollection(const RowUnit* source, const RowCollection* collection,
                               const int32_t* sourceColumns, MemPool* pool) {
  RowUnit* copy = NewPoolUnit(collection->tableName, collection->columnCount, pool);
  if (copy == nullptr) return nullptr;
  for (int32_t i = 0; i < collection->columnCount; ++i) {
    // Without a column map, value j is taken from the source's value j.
    const int32_t from = sourceColumns != nullptr ? sourceColumns[i] : i;
    // A mapped column that is out of range, or whose source value is absent, stays absent with
    // length 0 from NewPoolUnit.
    if (from < 0 || from >= source->columnCount || source->values[from] == nullptr) continue;
    copy->values[i] = CopyToPool(source->values[from], source->lengths[from], pool);
    if (copy->values[i] == nullptr) return nullptr;
    copy->lengths[i] = source->lengths[from];
  }
  // The copy keeps the source's state bits.
  copy->state = source->state;
  return copy;
}

}  // namespace dataobject_internal
