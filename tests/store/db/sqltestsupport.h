// Helpers shared by the SQL generation tests: table definitions in a few lines, rows of stored
// values, and select queries.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/vector.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/records/tablerecords.h"
#include "store/values/valueconversion.h"

namespace sqltest {

struct Column {
  std::string name;
  uint8_t type;
  int32_t maxSize = 0;
  const char* defaultText = nullptr;
  uint8_t isNullable = 1;
  uint8_t isUnique = 0;
};

struct ForeignKey {
  const char* local;
  const char* reference;
  const char* table;
};

// Adds a table definition to the dictionary; false when any part was refused.
inline bool DefineTable(const std::string& name, const std::vector<Column>& columns,
                        const std::vector<std::string>& primaryKey = {},
                        const std::vector<ForeignKey>& foreignKeys = {}) {
  Vector* vector = CreateVector();
  for (const Column& shape : columns) {
    ColumnDefn* column = CreateColumnDefn(
        shape.name.c_str(), shape.type, shape.defaultText,
        shape.defaultText != nullptr ? static_cast<int32_t>(strlen(shape.defaultText)) : 0,
        shape.isUnique, nullptr, nullptr, shape.maxSize, shape.isNullable, nullptr);
    if (column == nullptr || AddElementData(vector, column) != 1) return false;
  }
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  if (!primaryKey.empty()) {
    constraints->primaryKeyColumns =
        static_cast<char**>(calloc(primaryKey.size(), sizeof(char*)));
    for (size_t i = 0; i < primaryKey.size(); ++i) {
      constraints->primaryKeyColumns[i] = strdup(primaryKey[i].c_str());
    }
    constraints->primaryKeyCount = static_cast<int32_t>(primaryKey.size());
  }
  for (const ForeignKey& key : foreignKeys) {
    if (!AddForeignKeyDefn(constraints,
                           CreateForeignKeyDefn(key.local, key.reference, key.table, 1, 0))) {
      return false;
    }
  }
  TableDefn* table = CreateTableDefn(name.c_str(), nullptr, vector, constraints);
  return table != nullptr && AddTableDefn(table);
}

// A row in the making: stored values by position, absent until set.
class Row {
 public:
  explicit Row(int32_t columnCount)
      : count_(columnCount),
        row_(CreateNewRowObject(static_cast<void**>(calloc(columnCount, sizeof(void*))),
                                static_cast<int32_t*>(calloc(columnCount, sizeof(int32_t))))) {}
  ~Row() { FreeRowObject(row_, count_); }
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

  // The stored form of a text, as the store makes it for the column's type.
  Row& Text(int32_t position, const std::string& text, uint8_t type) {
    int32_t length = static_cast<int32_t>(text.size());
    void* value = ConvertToColumnValueFromString(text.c_str(), &length, type);
    return Set(position, value, length);
  }
  // Raw stored bytes.
  Row& Bytes(int32_t position, const void* bytes, int32_t length) {
    void* block = calloc(static_cast<size_t>(length) + 1, 1);
    memcpy(block, bytes, static_cast<size_t>(length));
    return Set(position, block, length);
  }
  template <typename T>
  Row& Number(int32_t position, T value) {
    return Bytes(position, &value, sizeof(value));
  }
  Row& Absent(int32_t position) { return Set(position, nullptr, 0); }

  RowObject* get() const { return row_; }

 private:
  Row& Set(int32_t position, void* value, int32_t length) {
    free(row_->values[position]);
    row_->values[position] = value;
    row_->lengths[position] = length;
    return *this;
  }
  int32_t count_;
  RowObject* row_;
};

// A text the generator wrote, or "<none>"; frees it.
inline std::string Taken(char* text) {
  std::string result = text != nullptr ? text : "<none>";
  free(text);
  return result;
}

}  // namespace sqltest
