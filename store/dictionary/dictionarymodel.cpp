// The data dictionary: type codes and names, table and column definitions, their lookups,
// release and printing.
//
// Owns gv_tableDefnVect and every definition in it. Definitions are filled at start-up and only
// read afterwards; the list operations lock the vector through its own operations.
#include "store/dictionary/dictionarymodel.h"

#include <cstdlib>
#include <cstring>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "store/values/valueconversion.h"

// Starts as an empty list; AddTableDefn appends, FreeTableDefn drops one definition and
// FreeAllTableDefns releases every one, clearing last after FreeVector.
Vector gv_tableDefnVect = {nullptr, 0, nullptr, nullptr};

namespace {

// Several names share one code, so a name maps to one code but a code maps back to the first name
// in table order; for example "CHAR" and "NCHAR" both give VEL_SQL_VARCHAR, while only
// "VEL_SQL_CHAR" gives VEL_SQL_CHAR.
struct TypeName {
  const char* name;
  uint8_t code;
};

// Names accepted in a column's data-type, in the order they are tried.
const TypeName kTypeNames[] = {
    {"VEL_SQL_NOT_SUPPORTED_TYPE", VEL_SQL_NOT_SUPPORTED_TYPE},
    {"VEL_SQL_TINYINT", VEL_SQL_TINYINT},
    {"VEL_SQL_UNSIGNED_TINYINT", VEL_SQL_UNSIGNED_TINYINT},
    {"VEL_SQL_SMALLINT", VEL_SQL_SMALLINT},
    {"VEL_SQL_UNSIGNED_SMALLINT", VEL_SQL_UNSIGNED_SMALLINT},
    {"VEL_SQL_INT", VEL_SQL_INT},
    {"INTEGER", VEL_SQL_INT},
    {"LONG", VEL_SQL_INT},
    {"VEL_SQL_UNSIGNED_INT", VEL_SQL_UNSIGNED_INT},
    {"BIGINT", VEL_SQL_BIGINT},
    {"VEL_SQL_UNSIGNED_LONG_INT", VEL_SQL_UNSIGNED_LONG_INT},
    {"VEL_SQL_FLOAT", VEL_SQL_FLOAT},
    {"FLOAT", VEL_SQL_FLOAT},
    {"VEL_SQL_DOUBLE", VEL_SQL_DOUBLE},
    {"VEL_SQL_REAL", VEL_SQL_REAL},
    {"VEL_SQL_DECIMAL", VEL_SQL_DECIMAL},
    {"VEL_SQL_NUMERIC", VEL_SQL_NUMERIC},
    {"VEL_SQL_CHAR", VEL_SQL_CHAR},
    {"CHAR", VEL_SQL_VARCHAR},
    {"NCHAR", VEL_SQL_VARCHAR},
    {"VEL_SQL_DATE", VEL_SQL_DATE},
    {"DATE", VEL_SQL_DATE},
    {"VEL_SQL_TIME", VEL_SQL_TIME},
    {"TIME", VEL_SQL_TIME},
    {"VEL_SQL_DATETIME", VEL_SQL_DATETIME},
    {"DATETIME", VEL_SQL_DATETIME},
    {"TIMESTAMP", VEL_SQL_DATETIME},
    {"BOOLEAN", VEL_SQL_BOOLEAN},
    {"VEL_SQL_BLOB", VEL_SQL_BLOB},
    {"BLOB", VEL_SQL_BLOB},
    {"VEL_SQL_CLOB", VEL_SQL_CLOB},
    {"CLOB", VEL_SQL_CLOB},
    {"VEL_SQL_TEXT", VEL_SQL_TEXT},
    {"TEXT", VEL_SQL_TEXT},
};

// Keeps every %s in the log calls fed with a text, since names and descriptions may be null.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// A private copy of an optional text; false only when memory ran out.
bool CopyOptionalText(char** out, const char* text) {
  *out = nullptr;
  // A null text leaves a null field and counts as success; only a failed copy answers false.
  if (text == nullptr) return true;
  return AllocateAndSetString(out, text) == 1;
}

// Frees entries up to the first null one, then the array; list-style AllowedValues rely on the
// extra zeroed slot as that terminator.
void FreeStringList(char** texts) {
  if (texts == nullptr) return;
  for (char** p = texts; *p != nullptr; ++p) free(*p);
  free(texts);
}

// Only these two codes are widened to TEXT by CreateColumnDefn when their maximum size reaches the
// threshold.
bool IsCharacterCode(uint8_t code) { return code == VEL_SQL_CHAR || code == VEL_SQL_VARCHAR; }

// Checks the column lookups' arguments and finds the table; null (with the message) otherwise.
TableDefn* FindTableForColumnLookup(const char* tableName, const char* columnName) {
  // All three column lookups share this check, so a missing name or table logs the same way for
  // each.
  if (tableName == nullptr || columnName == nullptr) {
    LogError("Cannot fetch default value;\n");
    return nullptr;
  }
  // Missing table and missing column both end in null for the caller; only the missing table is
  // logged.
  TableDefn* table = GetTableDefnByName(tableName);
  if (table == nullptr) LogError("No definition found for table %s\n", tableName);
  return table;
}

// Column names match exactly, with case, unlike table names; the first match wins among
// duplicates, and a table without a column vector has no columns.
ColumnDefn* FindColumn(const TableDefn* table, const char* columnName) {
  if (table->columns == nullptr) return nullptr;
  for (VectorNode* node = table->columns->first; node != nullptr; node = node->next) {
    ColumnDefn* column = static_cast<ColumnDefn*>(node->element);
    if (column != nullptr && column->name != nullptr && strcmp(column->name, columnName) == 0) {
      return column;
    }
  }
  return nullptr;
}

// Prints the stored code as a number and leaves out the default and allowed values.
void PrintColumnDefn(const ColumnDefn* column) {
  LogDebug("Column Name : %s\n", OrEmpty(column->name));
  LogDebug("Column Type : %d\n", column->dataType);
  LogDebug("Unique Flag : %s\n", column->isUnique ? "TRUE" : "FALSE");
  LogDebug("Description : %s\n", OrEmpty(column->description));
  LogDebug("---------------------------------------\n\n");
}

// Primary-key names are printed one per line up to primaryKeyCount; the foreign-key block appears
// only when the vector exists.
void PrintConstraintDefn(const ConstraintDefn* constraints) {
  for (int32_t i = 0; i < constraints->primaryKeyCount; ++i) {
    LogDebug("Primary key : %s\n\n", OrEmpty(constraints->primaryKeyColumns[i]));
  }
  if (constraints->foreignKeys == nullptr) return;
  LogDebug("Foreign key Constraints\n");
  LogDebug("********************************\n");
  for (VectorNode* node = constraints->foreignKeys->first; node != nullptr; node = node->next) {
    const ForeignKeyDefn* foreignKey = static_cast<const ForeignKeyDefn*>(node->element);
    LogDebug("Column Name : %s\n", OrEmpty(foreignKey->localColumn));
    LogDebug("Ref Column  : %s\n", OrEmpty(foreignKey->referenceColumn));
    LogDebug("Tablename : %s\n", OrEmpty(foreignKey->referenceTableName));
  }
  LogDebug("********************************\n");
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// Constructors

ColumnDefn* CreateColumnDefn(const char* name, uint8_t dataType, const char* defaultText,
                             int32_t defaultTextLength, uint8_t isUnique,
                             const char* generatorName, const char* description, int32_t maxSize,
                             uint8_t isNullable, AllowedValues* allowedValues) {
  // Both refusals come before any allocation, so the caller still owns allowedValues.
  if (name == nullptr) {
    LogError("Cannot create a column definition without a name.\n");
    return nullptr;
  }
  if (dataType > VEL_SQL_LAST_TYPE) {
    LogError("Column %s has the unknown type code %d.\n", name, dataType);
    return nullptr;
  }
  // calloc zeroes every field, so FreeColumnDefn on a partly filled record frees only what was
  // set, and allowedValues is still null there.
  ColumnDefn* column = static_cast<ColumnDefn*>(calloc(1, sizeof(ColumnDefn)));
  if (column == nullptr) return nullptr;
  if (!CopyOptionalText(&column->name, name) ||
      !CopyOptionalText(&column->generatorName, generatorName) ||
      !CopyOptionalText(&column->description, description)) {
    FreeColumnDefn(column);
    return nullptr;
  }
  // The default is converted under the code as passed, before any widening to TEXT; width starts
  // as the text length and takes the stored width from the conversion.
  if (defaultText != nullptr) {
    int32_t width = defaultTextLength;
    column->defaultValue = ConvertToColumnValueFromString(defaultText, &width, dataType);
    if (column->defaultValue != nullptr) {
      column->defaultValueLength = width;
    } else {
      // The conversion stores nothing for a text its type cannot hold (and reports no width):
      // the column stands without a default, as if none had been given.
      LogError("Default value \"%s\" of column %s cannot be held as type %d; the column has no "
               "default.\n", defaultText, name, dataType);
    }
  }
  column->dataType = dataType;
  // The bound is inclusive: a VARCHAR of max size 256 becomes TEXT, one of 255 stays VARCHAR.
  if (IsCharacterCode(dataType) && maxSize >= VEL_TEXT_THRESHOLD_SIZE) {
    column->dataType = VEL_SQL_TEXT;
  }
  column->isUnique = isUnique;
  column->maxSize = maxSize;
  column->isNullable = isNullable;
  // allowedValues is taken over only here, after every failure point.
  column->allowedValues = allowedValues;
  return column;
}

TableDefn* CreateTableDefn(const char* name, const char* description, Vector* columns,
                           ConstraintDefn* constraints) {
  // Only the name is required. On failure just the copies are freed, so columns and constraints
  // stay the caller's.
  if (name == nullptr) return nullptr;
  TableDefn* table = static_cast<TableDefn*>(calloc(1, sizeof(TableDefn)));
  if (table == nullptr) return nullptr;
  if (!CopyOptionalText(&table->name, name) ||
      !CopyOptionalText(&table->description, description)) {
    free(table->name);
    free(table->description);
    free(table);
    return nullptr;
  }
  table->columns = columns;
  table->constraints = constraints;
  return table;
}

ForeignKeyDefn* CreateForeignKeyDefn(const char* localColumn, const char* referenceColumn,
                                     const char* referenceTableName, uint8_t onDeleteCascade,
                                     uint8_t isBidirectional) {
  // All three texts are optional; a missing one stays null in the record.
  ForeignKeyDefn* foreignKey = static_cast<ForeignKeyDefn*>(calloc(1, sizeof(ForeignKeyDefn)));
  if (foreignKey == nullptr) return nullptr;
  if (!CopyOptionalText(&foreignKey->localColumn, localColumn) ||
      !CopyOptionalText(&foreignKey->referenceColumn, referenceColumn) ||
      !CopyOptionalText(&foreignKey->referenceTableName, referenceTableName)) {
    FreeForeignKeyDefn(foreignKey);
    return nullptr;
  }
  foreignKey->onDeleteCascade = onDeleteCascade;
  foreignKey->isBidirectional = isBidirectional;
  return foreignKey;
}

// The vector is created on first use. If appending fails, the key stays the caller's and the
// vector stays attached.
bool AddForeignKeyDefn(ConstraintDefn* constraints, ForeignKeyDefn* foreignKey) {
  if (constraints == nullptr || foreignKey == nullptr) return false;
  if (constraints->foreignKeys == nullptr) {
    constraints->foreignKeys = CreateVector();
    if (constraints->foreignKeys == nullptr) return false;
  }
  return AddElementData(constraints->foreignKeys, foreignKey) == 1;
}

bool AddTableDefn(TableDefn* tableDefn) {
  if (tableDefn == nullptr) return false;
  // Names are not checked for duplicates; lookups walk from the front, so of two names equal
  // without regard to case the earlier one is found.
  return AddElementData(&gv_tableDefnVect, tableDefn) == 1;
}

// Hands out the list itself, shared with every other user.
Vector* GetTableDefnVector() { return &gv_tableDefnVect; }

// -------------------------------------------------------------------------------------------------
// Allowed values

AllowedValues* CreateAllowedValuesList(const char* const* texts, int count) {
  // A negative count, or a positive count without texts, is refused. A count of 0 gives a list
  // holding only its null terminator.
  if (count < 0 || (count > 0 && texts == nullptr)) return nullptr;
  AllowedValues* allowed = static_cast<AllowedValues*>(calloc(1, sizeof(AllowedValues)));
  if (allowed == nullptr) return nullptr;
  // count + 1 zeroed slots keep the list terminated even when filling stops part way, so
  // FreeAllowedValues can release a partial list.
  allowed->values = static_cast<char**>(calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
  if (allowed->values == nullptr) {
    free(allowed);
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    // A null entry becomes an empty text, so the terminator stays the only null.
    if (AllocateAndSetString(&allowed->values[i], OrEmpty(texts[i])) != 1) {
      FreeAllowedValues(allowed);
      return nullptr;
    }
  }
  allowed->isRange = 0;
  return allowed;
}

AllowedValues* CreateAllowedValuesRange(const char* from, const char* to) {
  const char* bounds[2] = {from, to};
  // Built as a two-entry list, then flagged; ("1", "10") gives values {"1", "10", null} with
  // isRange 1, and null bounds become empty texts.
  AllowedValues* allowed = CreateAllowedValuesList(bounds, 2);
  if (allowed != nullptr) allowed->isRange = 1;
  return allowed;
}

void FreeAllowedValues(AllowedValues* allowedValues) {
  if (allowedValues == nullptr) return;
  if (allowedValues->values != nullptr) {
    // A range frees exactly its two bounds and the array; the third slot is the list's null
    // terminator.
    if (allowedValues->isRange) {
      free(allowedValues->values[0]);
      free(allowedValues->values[1]);
      free(allowedValues->values);
    } else {
      FreeStringList(allowedValues->values);
    }
  }
  free(allowedValues);
}

// -------------------------------------------------------------------------------------------------
// Lookups

TableDefn* GetTableDefnByName(const char* tableName) {
  if (tableName == nullptr) {
    LogError("Table Name is NULL.\n");
    return nullptr;
  }
  // Linear search in load order without regard to case; null entries are skipped.
  for (VectorNode* node = gv_tableDefnVect.first; node != nullptr; node = node->next) {
    TableDefn* table = static_cast<TableDefn*>(node->element);
    if (table != nullptr && StringCompareNoCase(table->name, tableName) == 0) return table;
  }
  return nullptr;
}

ColumnDefn* GetColumnDefnEntry(const char* tableName, const char* columnName) {
  LogTrace("@@@@ Inside GetColumnDefnEntry @@@@\n");
  TableDefn* table = FindTableForColumnLookup(tableName, columnName);
  if (table == nullptr) return nullptr;
  return FindColumn(table, columnName);
}

// The trace text names GetColumnDefnEntry. Unknown table, unknown column and a column of
// unsupported type all answer the same code; a known column answers its stored, possibly widened,
// code.
uint8_t GetColumnDefnType(const char* tableName, const char* columnName) {
  LogTrace("@@@@ Inside GetColumnDefnEntry @@@@\n");
  TableDefn* table = FindTableForColumnLookup(tableName, columnName);
  if (table == nullptr) return VEL_SQL_NOT_SUPPORTED_TYPE;
  ColumnDefn* column = FindColumn(table, columnName);
  if (column == nullptr) return VEL_SQL_NOT_SUPPORTED_TYPE;
  return column->dataType;
}

// *found is set to 1 only when the column exists and is never set to 0, so the caller must start
// it at 0. Null with *found 1 means the column has no default. The pointer is the column's own
// block, borrowed.
void* GetDefaultValue(const char* tableName, const char* columnName, int32_t* found) {
  LogTrace("@@@@ Inside GetDefaultValue @@@@\n");
  TableDefn* table = FindTableForColumnLookup(tableName, columnName);
  if (table == nullptr) return nullptr;
  ColumnDefn* column = FindColumn(table, columnName);
  if (column == nullptr) return nullptr;
  if (found != nullptr) *found = 1;
  return column->defaultValue;
}

// The local column name matches without regard to case and the first pair wins, so a key over
// several columns yields only the record for the column asked about.
ForeignKeyDefn* GetForeignKeyDefn(TableDefn* tableDefn, const char* localColumnName) {
  if (tableDefn == nullptr || localColumnName == nullptr) return nullptr;
  if (tableDefn->constraints == nullptr) {
    LogError("No constraint Definition \n");
    return nullptr;
  }
  Vector* foreignKeys = tableDefn->constraints->foreignKeys;
  if (foreignKeys == nullptr || foreignKeys->first == nullptr) {
    LogError("No Foreignkey Entries in Definition \n");
    return nullptr;
  }
  for (VectorNode* node = foreignKeys->first; node != nullptr; node = node->next) {
    ForeignKeyDefn* foreignKey = static_cast<ForeignKeyDefn*>(node->element);
    if (foreignKey != nullptr && foreignKey->localColumn != nullptr &&
        StringCompareNoCase(foreignKey->localColumn, localColumnName) == 0) {
      return foreignKey;
    }
  }
  return nullptr;
}

// Case is ignored, so "integer" gives VEL_SQL_INT. A null name and an unknown name both give
// VEL_SQL_NOT_SUPPORTED_TYPE, and only the null name is logged.
uint8_t GetColumnTypeCode(const char* dataTypeName) {
  if (dataTypeName == nullptr) {
    LogError("Column data type not supported - Error while creating column definition.\n");
    return VEL_SQL_NOT_SUPPORTED_TYPE;
  }
  for (const TypeName& entry : kTypeNames) {
    if (StringCompareNoCase(entry.name, dataTypeName) == 0) return entry.code;
  }
  return VEL_SQL_NOT_SUPPORTED_TYPE;
}

// Answers the first name in table order: VARCHAR gives "CHAR", BIGINT gives "BIGINT". A code
// without an entry gives null.
const char* GetColumnTypeName(uint8_t typeCode) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.code == typeCode) return entry.name;
  }
  return nullptr;
}

// First match in order; 0 stands for both a missing table and a missing code, so a code really
// mapped to 0 looks the same.
int32_t LookupTypeMapValue(const TypeMapEntry* entries, int count, uint8_t typeCode) {
  if (entries == nullptr) return 0;
  for (int i = 0; i < count; ++i) {
    if (entries[i].typeCode == typeCode) return entries[i].mappedValue;
  }
  return 0;
}

// The reverse walk; when several codes share a mapped value, the earliest entry's code is
// answered.
uint8_t LookupTypeMapCode(const TypeMapEntry* entries, int count, int32_t mappedValue) {
  if (entries == nullptr) return 0;
  for (int i = 0; i < count; ++i) {
    if (entries[i].mappedValue == mappedValue) return entries[i].typeCode;
  }
  return 0;
}

// -------------------------------------------------------------------------------------------------
// Release

void FreeColumnDefn(ColumnDefn* column) {
  // Releases everything the column owns, allowed values included; null fields are tolerated.
  if (column == nullptr) return;
  free(column->name);
  free(column->generatorName);
  free(column->description);
  free(column->defaultValue);
  FreeAllowedValues(column->allowedValues);
  free(column);
}

void FreeForeignKeyDefn(ForeignKeyDefn* foreignKey) {
  if (foreignKey == nullptr) return;
  free(foreignKey->localColumn);
  free(foreignKey->referenceColumn);
  free(foreignKey->referenceTableName);
  free(foreignKey);
}

// Each element is cleared after release, so nothing in the vector points at freed memory when
// FreeVector runs.
void FreeColumnDefns(Vector* columns) {
  if (columns == nullptr) return;
  for (VectorNode* node = columns->first; node != nullptr; node = node->next) {
    FreeColumnDefn(static_cast<ColumnDefn*>(node->element));
    node->element = nullptr;
  }
  FreeVector(columns);
}

// Fields are reset to null and 0, so a second call on the same record does nothing.
void FreeConstraintDefn(ConstraintDefn* constraints) {
  if (constraints == nullptr) return;
  if (constraints->primaryKeyColumns != nullptr) {
    for (int32_t i = 0; i < constraints->primaryKeyCount; ++i) {
      free(constraints->primaryKeyColumns[i]);
    }
    free(constraints->primaryKeyColumns);
  }
  constraints->primaryKeyColumns = nullptr;
  constraints->primaryKeyCount = 0;
  if (constraints->foreignKeys != nullptr) {
    for (VectorNode* node = constraints->foreignKeys->first; node != nullptr; node = node->next) {
      FreeForeignKeyDefn(static_cast<ForeignKeyDefn*>(node->element));
      node->element = nullptr;
    }
    FreeVector(constraints->foreignKeys);
    // The foreign-key vector record is freed here too, unlike the column vector, which its owner
    // frees.
    free(constraints->foreignKeys);
    constraints->foreignKeys = nullptr;
  }
}

// Also frees the column vector record and the constraint record, which FreeColumnDefns and
// FreeConstraintDefn leave to their caller.
void FreeUnlistedTableDefn(TableDefn* tableDefn) {
  if (tableDefn == nullptr) return;
  FreeColumnDefns(tableDefn->columns);
  free(tableDefn->columns);
  FreeConstraintDefn(tableDefn->constraints);
  free(tableDefn->constraints);
  free(tableDefn->name);
  free(tableDefn->description);
  free(tableDefn);
}

void FreeTableDefn(const char* tableName) {
  if (tableName == nullptr) return;
  TableDefn* table = GetTableDefnByName(tableName);
  if (table == nullptr) return;
  // The list entry is deleted before the release, so the list is not left holding a freed
  // definition; only the first definition matching the name is freed.
  DeleteLCDVector(&gv_tableDefnVect, table);
  FreeUnlistedTableDefn(table);
}

// Each definition is freed in place and its slot cleared before the list itself is released.
void FreeAllTableDefns() {
  for (VectorNode* node = gv_tableDefnVect.first; node != nullptr; node = node->next) {
    FreeUnlistedTableDefn(static_cast<TableDefn*>(node->element));
    node->element = nullptr;
  }
  FreeVector(&gv_tableDefnVect);
  gv_tableDefnVect.last = nullptr;
}

// -------------------------------------------------------------------------------------------------
// Printing

void PrintTableDefn(const TableDefn* tableDefn) {
  // A table without columns prints nothing, not even its name or constraints.
  if (tableDefn == nullptr || tableDefn->columns == nullptr ||
      tableDefn->columns->first == nullptr) {
    return;
  }
  LogDebug("Table Name : %s\n", OrEmpty(tableDefn->name));
  LogDebug("Description: %s\n", OrEmpty(tableDefn->description));
  LogDebug("---------------------------------------\n\n");
  for (VectorNode* node = tableDefn->columns->first; node != nullptr; node = node->next) {
    PrintColumnDefn(static_cast<const ColumnDefn*>(node->element));
  }
  if (tableDefn->constraints != nullptr) PrintConstraintDefn(tableDefn->constraints);
}

// Prints in load order, each table by the same rules as PrintTableDefn.
void PrintAllTableDefns() {
  for (VectorNode* node = gv_tableDefnVect.first; node != nullptr; node = node->next) {
    PrintTableDefn(static_cast<const TableDefn*>(node->element));
  }
}
