// Reading the definition tables of stored queries: one statement over a table's own pooled
// connection, and the identifiers, texts and sort directions of its result values, each read in
// the form its result column delivered it.
//
// Internal to the stored queries and the start-up that runs them. Holds no state; a taken connection is given back when its
// guard goes, and every result set is freed by its owning pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/db/dbresultset.h"
#include "store/db/providertable.h"

struct ResultSetFree {
  void operator()(DBResultSet* resultSet) const { FreeResultSet(resultSet); }
};
using ResultSetPtr = std::unique_ptr<DBResultSet, ResultSetFree>;

// A pooled connection of one definition table: its data source map entry's connection while the
// map is in use, else the only connection. Given back when the guard goes.
class DefinitionConnection {
 public:
  explicit DefinitionConnection(const char* tableName);
  DefinitionConnection(const DefinitionConnection&) = delete;
  DefinitionConnection& operator=(const DefinitionConnection&) = delete;
  ~DefinitionConnection();

  // None when the table has no map entry or no connection could be taken.
  ConnectionHandle* handle() const { return handle_; }

 private:
  ConnectionHandle* handle_ = nullptr;
  std::string connectionName_;
  bool named_ = false;
};

// The format with its one %d replaced by id.
std::string DefinitionStatement(const char* format, int32_t id);

// The result of sql over handle; none (with an [ERROR] line) when there is no handle or the
// statement failed.
ResultSetPtr QueryOverConnection(ConnectionHandle* handle, const std::string& sql);
// The result of sql over the table's own connection, taken and given back around it.
ResultSetPtr QueryDefinitionTable(const char* tableName, const std::string& sql);

// The identifiers in the first column of every row, in row order; a NULL, unreadable or
// out-of-range identifier is skipped with an [ERROR] line.
std::vector<int32_t> ReadIdentifierColumn(DBResultSet* resultSet);
// The identifiers of sql over the table's connection; none when the statement failed.
std::optional<std::vector<int32_t>> ReadIdentifierList(const char* tableName,
                                                       const std::string& sql);
// The first column of the first row as text; none when the statement failed, gave no row or the
// value is NULL.
std::optional<std::string> ReadTextAttribute(const char* tableName, const std::string& sql);

// The value of the named column in the current row, with that column; none when there is no
// such column or no current row.
const ResultValue* FindColumnValue(DBResultSet* resultSet, const char* columnName,
                                   const ResultColumn** column);
// An identifier as its column delivered it (any integer width, a decimal or a text of digits);
// none for NULL or a value that is not a 32-bit whole number, with an [ERROR] line naming what.
std::optional<int32_t> ReadIdentifierValue(const ResultColumn& column, const ResultValue& value,
                                           const char* what);
// A value as text: the bytes of a text or binary column, the printed form of any other; none for
// NULL.
std::optional<std::string> ReadTextValue(const ResultColumn& column, const ResultValue& value);
// A sort direction, true for ascending: a numeric value is descending when 0, a text when "0" or
// empty; none for NULL or an unreadable number (with an [ERROR] line).
std::optional<bool> ReadSortAscending(const ResultColumn& column, const ResultValue& value);
