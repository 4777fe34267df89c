// The XML harness: one input read as a data-dictionary file, and the definitions it leaves
// checked for wholeness before they are released.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/dictionary_harness.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/dictionary/dictionaryreader.h"

namespace {

#define REQUIRE(condition)                                         \
  do {                                                             \
    if (!(condition)) return std::string("broken: " #condition);   \
  } while (0)

// "wb" truncates, so an empty input leaves an empty file. Success needs both the write and the
// close.
bool WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

size_t CountOccurrences(const uint8_t* data, size_t size, const char* pattern) {
  size_t length = std::strlen(pattern);
  size_t count = 0;
  // Counts overlapping matches byte by byte, so a zero byte in the input does not end the scan.
  for (size_t i = 0; i + length <= size; ++i) {
    if (std::memcmp(data + i, pattern, length) == 0) ++count;
  }
  return count;
}

bool IsPlainAscii(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 || data[i] >= 0x80) return false;
  }
  return true;
}

// Codes, flags and lengths must be in range. A default value may only be missing with length 0.
std::string CheckColumn(const ColumnDefn* column) {
  REQUIRE(column != nullptr);
  REQUIRE(column->name != nullptr);
  REQUIRE(column->dataType <= VEL_SQL_LAST_TYPE);
  if (column->dataType == VEL_SQL_CHAR || column->dataType == VEL_SQL_VARCHAR) {
    REQUIRE(column->maxSize < VEL_TEXT_THRESHOLD_SIZE);
  }
  REQUIRE(column->isNullable <= 1 && column->isUnique <= 1);
  REQUIRE(column->defaultValueLength >= 0);
  if (column->defaultValue == nullptr) REQUIRE(column->defaultValueLength == 0);
  if (column->allowedValues != nullptr) {
    char** values = column->allowedValues->values;
    REQUIRE(values != nullptr);
    if (column->allowedValues->isRange) {
      REQUIRE(values[0] != nullptr && values[1] != nullptr);
    } else {
      // A list of allowed values is walked up to its null entry, so a missing terminator shows as
      // a read past the block.
      size_t count = 0;
      while (values[count] != nullptr) ++count;
    }
  }
  return "";
}

std::string CheckTable(const TableDefn* table) {
  REQUIRE(table != nullptr && table->name != nullptr);
  REQUIRE(table->columns != nullptr && table->columns->count >= 0);
  int32_t count = 0;
  // The nodes are walked and counted, and the count must equal the stored count.
  for (VectorNode* node = table->columns->first; node != nullptr; node = node->next, ++count) {
    std::string failure = CheckColumn(static_cast<const ColumnDefn*>(node->element));
    if (!failure.empty()) return failure;
  }
  REQUIRE(count == table->columns->count);
  const ConstraintDefn* constraints = table->constraints;
  REQUIRE(constraints != nullptr);
  REQUIRE(constraints->primaryKeyCount >= 0);
  for (int32_t i = 0; i < constraints->primaryKeyCount; ++i) {
    REQUIRE(constraints->primaryKeyColumns[i] != nullptr);
  }
  // A foreign key vector, when present, must be non-empty.
  if (constraints->foreignKeys != nullptr) {
    REQUIRE(constraints->foreignKeys->count > 0);
    for (VectorNode* node = constraints->foreignKeys->first; node != nullptr; node = node->next) {
      const ForeignKeyDefn* key = static_cast<const ForeignKeyDefn*>(node->element);
      // A pair may lack one of its columns; the referenced table is always named.
      REQUIRE(key != nullptr && key->referenceTableName != nullptr);
    }
  }
  return "";
}

}  // namespace

std::string RunDictionaryXmlHarness(const uint8_t* data, size_t size,
                                    const std::string& scratchPath) {
  // Definitions left from earlier runs are released first, so the table count reflects only this
  // input.
  FreeAllTableDefns();
  if (!WriteScratchFile(scratchPath, data, size)) return "cannot write " + scratchPath;
  // The reader's result is not checked. Only what it leaves behind is, and its tag tree must be
  // gone afterwards.
  LoadDataDictFromXMLFile(scratchPath.c_str());
  REQUIRE(GetXmlTagInfoRoot() == nullptr);

  Vector* tables = GetTableDefnVector();
  // Every definition comes from a table element of the input (checked where the bytes are read
  // as they stand: plain ASCII without an encoding declaration).
  if (IsPlainAscii(data, size) && CountOccurrences(data, size, "encoding") == 0) {
    // Each table definition needs a "table" in the bytes, so the count is only an upper bound.
    REQUIRE(static_cast<size_t>(tables->count) <= CountOccurrences(data, size, "table"));
  }
  for (VectorNode* node = tables->first; node != nullptr; node = node->next) {
    std::string failure = CheckTable(static_cast<const TableDefn*>(node->element));
    if (!failure.empty()) return failure;
  }
  // Printing walks every definition before release. The vector itself survives and must be empty
  // afterwards.
  PrintAllTableDefns();
  FreeAllTableDefns();
  REQUIRE(tables->count == 0 && tables->first == nullptr);
  return "";
}
