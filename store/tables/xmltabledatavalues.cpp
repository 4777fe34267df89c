// Values of the XML table-data import: an attribute text turned into a column's stored form, and
// a symbolic reference turned into an identifier through the sequence generators and the import's
// identifier map. See xmltabledata.h.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/textscan.h"
#include "store/db/seqgen.h"
#include "store/tables/xmltabledata.h"
#include "store/tables/xmltabledatainternal.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"
#include "store/values/valueconversion.h"

namespace {

// A zero-filled block of width bytes plus the zero byte every stored value ends with.
unsigned char* NewStoredBlock(size_t width) {
  return static_cast<unsigned char*>(calloc(width + 1, 1));
}

void* NewStoredIntegerValue(int64_t value, int width) {
  unsigned char* block = NewStoredBlock(static_cast<size_t>(width));
  if (block != nullptr) StoreInteger(static_cast<uint64_t>(value), width, block);
  return block;
}

void* NewStoredBytes(const void* bytes, size_t width) {
  unsigned char* block = NewStoredBlock(width);
  if (block != nullptr && width > 0) memcpy(block, bytes, width);
  return block;
}

// Dates and times read as "%d-%d-%d", "%d:%d:%d" or both; a text of another form is refused
// rather than stored as a made-up date.
void* NewStoredDateTime(const char* text, uint8_t typeCode) {
  VelDateTime record{};
  if (!ReadVelDateTimeOfType(text, typeCode, &record)) {
    LogError("Unreadable %s value \"%s\"; the column keeps its value\n",
             GetColumnTypeName(typeCode), text);
    return nullptr;
  }
  return NewStoredBytes(&record, sizeof record);
}

void* IdentifierAsPointer(int32_t identifier) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(identifier));
}

bool LookUp(const HashTable* idMap, const std::string& key, int32_t* identifier) {
  return GetXMLIdentifier(idMap, key.c_str(), identifier);
}

bool Remember(HashTable* idMap, const std::string& key, int32_t identifier) {
  if (PutHashValue(idMap, key.c_str(), IdentifierAsPointer(identifier)) == KT_STATUS_SUCCESS) {
    return true;
  }
  LogError("Unable to allocate memory\n");
  return false;
}

std::string MapKey(const std::string& table, const std::string& column, const std::string& number) {
  return table + ":" + column + ":" + number;
}

// A reference text split at its first two colons; the third part is everything after the second.
struct ReferenceParts {
  std::string table;
  std::string column;
  std::string number;
  bool hasNumber = false;
};

ReferenceParts SplitReference(const std::string& reference) {
  ReferenceParts parts;
  size_t first = reference.find(':');
  if (first == std::string::npos) {
    parts.table = reference;
    return parts;
  }
  parts.table = reference.substr(0, first);
  size_t second = reference.find(':', first + 1);
  if (second == std::string::npos) {
    parts.column = reference.substr(first + 1);
    return parts;
  }
  parts.column = reference.substr(first + 1, second - first - 1);
  parts.number = reference.substr(second + 1);
  parts.hasNumber = true;
  return parts;
}

enum class Draw { kNoGenerator, kDrawn, kFailed };

// The next value of the column's generator; a column without one (or no column) draws nothing.
Draw DrawIdentifier(const char* tableName, const ColumnDefn* column, int32_t* identifier) {
  if (column == nullptr || column->generatorName == nullptr) return Draw::kNoGenerator;
  int32_t generated = GenerateID(tableName, column);
  if (generated < 0) {
    LogError("Generator %s gave no identifier for column %s of table %s\n", column->generatorName,
             column->name, tableName);
    return Draw::kFailed;
  }
  *identifier = generated;
  return Draw::kDrawn;
}

std::string LowerCase(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = AsciiToLower(c);
  return lower;
}

// The foreign-key chain from (table, column) to the first column with a generator, each step's
// referenced table and column in order, and what that column drew. The chain ends at a column
// without a foreign key, at a referenced column that is not defined, or where it would come back
// to a column it has passed.
struct Chain {
  std::vector<std::pair<std::string, std::string>> steps;
  Draw draw = Draw::kNoGenerator;
  int32_t identifier = -1;
};

Chain FollowToGenerator(const std::string& table, const std::string& column) {
  Chain chain;
  chain.draw = DrawIdentifier(table.c_str(), GetColumnDefnEntry(table.c_str(), column.c_str()),
                              &chain.identifier);
  std::set<std::string> passed{LowerCase(table) + '\0' + LowerCase(column)};
  std::string currentTable = table;
  std::string currentColumn = column;
  while (chain.draw == Draw::kNoGenerator) {
    TableDefn* definition = GetTableDefnByName(currentTable.c_str());
    if (definition == nullptr) break;
    const ForeignKeyDefn* key = GetForeignKeyDefn(definition, currentColumn.c_str());
    if (key == nullptr || key->referenceTableName == nullptr || key->referenceColumn == nullptr) {
      break;
    }
    const ColumnDefn* referenced =
        GetColumnDefnEntry(key->referenceTableName, key->referenceColumn);
    if (referenced == nullptr) break;
    if (!passed.insert(LowerCase(key->referenceTableName) + '\0' + LowerCase(key->referenceColumn))
             .second) {
      break;   // a cycle of foreign keys without a generator on it
    }
    currentTable = key->referenceTableName;
    currentColumn = key->referenceColumn;
    chain.steps.emplace_back(currentTable, currentColumn);
    chain.draw = DrawIdentifier(currentTable.c_str(), referenced, &chain.identifier);
  }
  return chain;
}

}  // namespace

int AllocateAndCopyColumnValue(void** valueSlot, int32_t* lengthSlot, uint8_t typeCode,
                               const char* text) {
  if (text == nullptr) {
    LogTrace("value parameter in AllocateAndCopyColumnValue is NULL \n");
    return KT_STATUS_FAILURE;
  }
  if (valueSlot == nullptr || lengthSlot == nullptr) return KT_STATUS_FAILURE;
  const size_t textLength = strlen(text);
  if (textLength > static_cast<size_t>(INT32_MAX) - 1) {
    LogError("Attribute text of %zu bytes is too long for a column value\n", textLength);
    return KT_STATUS_FAILURE;
  }
  void* value = nullptr;
  int32_t length = 0;
  switch (typeCode) {
    case VEL_SQL_TINYINT:
    case VEL_SQL_UNSIGNED_TINYINT:
    case VEL_SQL_SMALLINT:
    case VEL_SQL_INT:
    case VEL_SQL_UNSIGNED_INT:
      length = IntegerTypeWidth(typeCode);
      value = NewStoredIntegerValue(ConvertToIntFromString(text), length);
      break;
    case VEL_SQL_BIGINT:
    case VEL_SQL_UNSIGNED_LONG_INT:
      length = 8;
      value = NewStoredIntegerValue(ConvertToInt64FromString(text), length);
      break;
    case VEL_SQL_FLOAT: {
      float single = static_cast<float>(ConvertToDoubleFromString(text));
      length = 4;
      value = NewStoredBytes(&single, sizeof single);
      break;
    }
    case VEL_SQL_DOUBLE: {
      double number = ConvertToDoubleFromString(text);
      length = 8;
      value = NewStoredBytes(&number, sizeof number);
      break;
    }
    case VEL_SQL_UNSIGNED_SMALLINT:
    case VEL_SQL_REAL:
    case VEL_SQL_DECIMAL:
    case VEL_SQL_NUMERIC:
    case VEL_SQL_BLOB:
    case VEL_SQL_CLOB:
      // The column value conversion knows these kinds; it logs its own lack of memory.
      length = static_cast<int32_t>(textLength);
      value = ConvertToColumnValueFromString(text, &length, typeCode);
      if (value == nullptr) return KT_STATUS_FAILURE;
      break;
    case VEL_SQL_CHAR:
    case VEL_SQL_VARCHAR:
    case VEL_SQL_TEXT:
      length = static_cast<int32_t>(textLength);
      value = NewStoredBytes(text, textLength);
      break;
    case VEL_SQL_DATE:
    case VEL_SQL_TIME:
    case VEL_SQL_DATETIME:
      value = NewStoredDateTime(text, typeCode);
      if (value == nullptr) return KT_STATUS_FAILURE;
      length = VEL_DATETIME_WIDTH;
      break;
    case VEL_SQL_BOOLEAN: {
      const unsigned char flag = EqualsIgnoringCase(text, "false") ? 0 : 1;
      length = 1;
      value = NewStoredBytes(&flag, 1);
      break;
    }
    default:
      return KT_STATUS_SUCCESS;   // a kind without a stored form: nothing to store
  }
  if (value == nullptr) {
    LogError("Unable to allocate memory\n");
    return KT_STATUS_FAILURE;
  }
  free(*valueSlot);
  *valueSlot = value;
  *lengthSlot = length;
  return KT_STATUS_SUCCESS;
}

bool GetXMLIdentifier(const HashTable* idMap, const char* key, int32_t* identifier) {
  const HashEntry* entry = GetHashEntry(idMap, key);
  if (entry == nullptr) return false;
  if (identifier != nullptr) {
    *identifier = static_cast<int32_t>(reinterpret_cast<intptr_t>(entry->value));
  }
  return true;
}

void FreeXMLIdentifierMap(HashTable* idMap) {
  if (idMap == nullptr) return;
  FreeHashTable(idMap);
  free(idMap);
}

bool ResolveReferenceIdentifier(const char* reference, const char* tableName,
                                const ColumnDefn* column, HashTable* idMap, int32_t* identifier) {
  if (reference == nullptr || tableName == nullptr || column == nullptr || idMap == nullptr ||
      identifier == nullptr) {
    return false;
  }
  const ReferenceParts parts = SplitReference(reference);
  const std::string ownKey =
      parts.hasNumber ? MapKey(tableName, column->name, parts.number) : std::string();

  int32_t found = -1;
  if (LookUp(idMap, reference, &found)) {
    if (parts.hasNumber && !Remember(idMap, ownKey, found)) return false;
    *identifier = found;
    return true;
  }

  int32_t drawn = -1;
  switch (DrawIdentifier(tableName, column, &drawn)) {
    case Draw::kFailed: return false;
    case Draw::kDrawn:
      if (!Remember(idMap, reference, drawn)) return false;
      *identifier = drawn;
      return true;
    case Draw::kNoGenerator: break;
  }

  Chain chain = FollowToGenerator(parts.table, parts.column);
  if (chain.draw == Draw::kFailed) return false;
  int32_t resolved = chain.identifier;
  if (chain.draw == Draw::kNoGenerator) {
    resolved = parts.hasNumber ? ConvertToIntFromString(parts.number.c_str()) : -1;
  } else {
    // The same row may already be known under a referenced column's name.
    for (const auto& [stepTable, stepColumn] : chain.steps) {
      const std::string key = MapKey(stepTable, stepColumn, parts.number);
      if (LookUp(idMap, key, &found)) {
        resolved = found;
        break;
      }
      if (!Remember(idMap, key, resolved)) return false;
    }
  }
  if (parts.hasNumber && !Remember(idMap, ownKey, resolved)) return false;
  if (!Remember(idMap, reference, resolved)) return false;
  *identifier = resolved;
  return true;
}
