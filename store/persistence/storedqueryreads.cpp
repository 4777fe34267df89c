// Reading the definition tables of stored queries; see storedqueryreads.h.
#include "store/persistence/storedqueryreads.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/db/sqlresultconversion.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"
#include "store/values/valueconversion.h"

namespace {

uint8_t DeliveredTypeOf(const ResultColumn& column) {
  // A delivered type of 0 means the driver gave none, so the declared column type is used instead.
  return column.deliveredType != 0 ? column.deliveredType : column.type;
}

bool IsTextType(uint8_t type) {
  // Values of these types are used as their raw bytes, without conversion.
  return type == VEL_SQL_CHAR || type == VEL_SQL_VARCHAR || type == VEL_SQL_CLOB ||
         type == VEL_SQL_TEXT || type == VEL_SQL_BLOB;
}

bool IsNumericType(uint8_t type) {
  // Relies on the integer and decimal codes running without gaps from TINYINT through NUMERIC.
  // Boolean is added on its own.
  return (type >= VEL_SQL_TINYINT && type <= VEL_SQL_NUMERIC) || type == VEL_SQL_BOOLEAN;
}

struct HeapFree {
  // Deleter for blocks that the conversion routines allocate with the C heap.
  void operator()(void* block) const { free(block); }
};

// The value converted to the stored form of targetType, or none when the value cannot be held.
std::unique_ptr<void, HeapFree> ConvertValue(const ResultColumn& column, const ResultValue& value,
                                             uint8_t targetType, int32_t* width) {
  // The converted block is owned by the returned pointer and released with free. The width written
  // out is what callers check against the size they expect.
  void* stored = nullptr;
  bool refused = false;
  if (!ConvertResultValueToStoredForm(value.data, value.length, DeliveredTypeOf(column),
                                      targetType, &stored, width, &refused)) {
    return nullptr;
  }
  return std::unique_ptr<void, HeapFree>(stored);
}

const char* ColumnNameOf(const ResultColumn& column) {
  return column.name != nullptr ? column.name : "(unnamed)";
}

}  // namespace

DefinitionConnection::DefinitionConnection(const char* tableName) {
  if (GetDSNMapValid() == 1) {
    const char* connectionName = GetConnectionNameForTable(tableName);
    // With a valid map, a table that has no mapped connection name gets no connection at all, not
    // even the default one. The constructor returns before any connection is taken.
    if (connectionName == nullptr) return;
    connectionName_ = connectionName;
    named_ = true;
  }
  // Without a valid map, the default connection is requested with a null name.
  handle_ = GetDBConnection(named_ ? connectionName_.c_str() : nullptr);
  if (handle_ == nullptr) {
    LogError("Cannot get a database connection for table %s\n", tableName);
  }
}

DefinitionConnection::~DefinitionConnection() {
  // Gives back under the same name it was taken with, and only when a handle was actually
  // obtained.
  if (handle_ != nullptr) ReleaseDBConnection(named_ ? connectionName_.c_str() : nullptr);
}

std::string DefinitionStatement(const char* format, int32_t id) {
  // The first call only measures the text. A format error gives the empty statement.
  const int needed = snprintf(nullptr, 0, format, id);
  if (needed < 0) return std::string();
  // One extra byte holds the terminator that snprintf writes. The resize then drops it, so size()
  // equals the text length.
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  snprintf(text.data(), text.size(), format, id);
  text.resize(static_cast<size_t>(needed));
  return text;
}

ResultSetPtr QueryOverConnection(ConnectionHandle* handle, const std::string& sql) {
  if (handle == nullptr) {
    LogError("No connection to run %s\n", sql.c_str());
    return nullptr;
  }
  // Ownership of the result set passes to the returned pointer. A failed statement is logged with
  // its full text.
  ResultSetPtr result(ExecuteQuery(handle, sql.c_str()));
  if (result == nullptr) LogError("Statement failed: %s\n", sql.c_str());
  return result;
}

ResultSetPtr QueryDefinitionTable(const char* tableName, const std::string& sql) {
  // The connection is given back when this returns, while the result set itself goes to the
  // caller.
  DefinitionConnection connection(tableName);
  return QueryOverConnection(connection.handle(), sql);
}

std::vector<int32_t> ReadIdentifierColumn(DBResultSet* resultSet) {
  std::vector<int32_t> identifiers;
  if (resultSet == nullptr || resultSet->columnCount < 1) return identifiers;
  const ResultColumn& column = resultSet->columns[0];
  for (const ResultRow* row = resultSet->rows; row != nullptr; row = row->next) {
    // Rows without values and values that cannot be read as identifiers are skipped, so the list
    // can be shorter than the rows.
    if (row->values == nullptr) continue;
    const std::optional<int32_t> id = ReadIdentifierValue(column, *row->values, "identifier");
    if (id.has_value()) identifiers.push_back(*id);
  }
  return identifiers;
}

std::optional<std::vector<int32_t>> ReadIdentifierList(const char* tableName,
                                                       const std::string& sql) {
  ResultSetPtr result = QueryDefinitionTable(tableName, sql);
  // None only when the statement itself failed. A statement with no rows gives an empty list.
  if (result == nullptr) return std::nullopt;
  return ReadIdentifierColumn(result.get());
}

std::optional<std::string> ReadTextAttribute(const char* tableName, const std::string& sql) {
  ResultSetPtr result = QueryDefinitionTable(tableName, sql);
  if (result == nullptr || result->columnCount < 1 || result->rows == nullptr ||
      result->rows->values == nullptr) {
    return std::nullopt;
  }
  return ReadTextValue(result->columns[0], *result->rows->values);
}

const ResultValue* FindColumnValue(DBResultSet* resultSet, const char* columnName,
                                   const ResultColumn** column) {
  // Looks only at the row under the cursor, so the caller must have moved to a row with
  // NextResultRow first.
  if (resultSet == nullptr || resultSet->cursor == nullptr) return nullptr;
  const ResultValue* value = resultSet->cursor->values;
  // Column descriptions and row values are walked in step, and the walk stops at the shorter of
  // the two. Names are compared without regard to case.
  for (int32_t i = 0; i < resultSet->columnCount && value != nullptr; ++i, value = value->next) {
    const char* name = resultSet->columns[i].name;
    if (name != nullptr && StringCompareNoCase(name, columnName) == 0) {
      *column = &resultSet->columns[i];
      return value;
    }
  }
  return nullptr;
}

std::optional<int32_t> ReadIdentifierValue(const ResultColumn& column, const ResultValue& value,
                                           const char* what) {
  if (value.data == nullptr) {
    LogError("NULL %s in column %s is passed over\n", what, ColumnNameOf(column));
    return std::nullopt;
  }
  int32_t width = 0;
  // Every identifier passes through the 8-byte signed form, whatever its column type.
  auto stored = ConvertValue(column, value, VEL_SQL_BIGINT, &width);
  if (stored == nullptr || width != 8) {
    LogError("Unreadable %s in column %s is passed over\n", what, ColumnNameOf(column));
    return std::nullopt;
  }
  const int64_t number = LoadStoredSigned(stored.get(), 8);
  // A value that fits 64 bits but not 32 bits is refused. For example, 3000000000 is logged and
  // passed over.
  if (number < INT32_MIN || number > INT32_MAX) {
    LogError("The %s %lld in column %s is out of range and passed over\n", what,
             static_cast<long long>(number), ColumnNameOf(column));
    return std::nullopt;
  }
  return static_cast<int32_t>(number);
}

std::optional<std::string> ReadTextValue(const ResultColumn& column, const ResultValue& value) {
  if (value.data == nullptr) return std::nullopt;
  const uint8_t type = DeliveredTypeOf(column);
  // Text types are copied with their stated length, not up to a terminator.
  if (IsTextType(type)) return std::string(static_cast<const char*>(value.data), value.length);
  // Other types are formatted by the conversion routine into a heap string, which is released when
  // this returns.
  std::unique_ptr<char, HeapFree> text(ConvertToStringFromColumnValue(value.data, type));
  if (text == nullptr) return std::nullopt;
  return std::string(text.get());
}

std::optional<bool> ReadSortAscending(const ResultColumn& column, const ResultValue& value) {
  if (value.data == nullptr) return std::nullopt;
  const uint8_t type = DeliveredTypeOf(column);
  if (!IsNumericType(type)) {
    const std::string_view text(static_cast<const char*>(value.data), value.length);
    // Non-numeric text is false only when empty or exactly "0". Every other text, for example "1"
    // or "ASC", is true.
    return !(text.empty() || text == "0");
  }
  // Integers are read in place as unsigned values of their own width, and only when enough bytes
  // are present.
  if (IsIntegerType(type) && value.length >= static_cast<uint32_t>(IntegerTypeWidth(type))) {
    return LoadStoredUnsigned(value.data, IntegerTypeWidth(type)) != 0;
  }
  if (type == VEL_SQL_BOOLEAN && value.length >= 1) {
    return *static_cast<const unsigned char*>(value.data) != 0;
  }
  int32_t width = 0;
  // Remaining numeric types, such as decimals, are converted to a double. Any nonzero value is
  // true.
  auto stored = ConvertValue(column, value, VEL_SQL_DOUBLE, &width);
  if (stored == nullptr || width != static_cast<int32_t>(sizeof(double))) {
    LogError("Unreadable sort direction in column %s\n", ColumnNameOf(column));
    return std::nullopt;
  }
  double number = 0;
  memcpy(&number, stored.get(), sizeof(double));
  return number != 0;
}
