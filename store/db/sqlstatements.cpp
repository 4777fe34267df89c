// The shared statement writers of the SQL dialects; see sqlstatements.h.
#include "store/db/sqlstatements.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "store/base/entrytrace.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/values/valueconversion.h"

namespace {

// Stands in "(null)" for an absent string, so that log lines and the names appended into statement
// text never receive a null pointer.
const char* LoggedText(const char* text) { return text != nullptr ? text : "(null)"; }

// The finished text as a new zero-filled heap string, or none with the copy failure line.
char* CopyStatement(const std::string& text) {
  // One byte more than the text guarantees the terminating zero after the copy; the caller owns
  // the returned block and releases it with free().
  char* copy = static_cast<char*>(calloc(text.size() + 1, 1));
  if (copy == nullptr) {
    LogError("@@@ Query String Copy falied @@@\n");
    return nullptr;
  }
  memcpy(copy, text.data(), text.size());
  return copy;
}

void AppendNumber(long long number, std::string* out) {
  char text[24];
  // Twenty-four bytes hold any long long in decimal: at most nineteen digits, a sign and the zero
  // byte.
  snprintf(text, sizeof(text), "%lld", number);
  out->append(text);
}

// ---- SELECT

bool AppendRowLimitsAtStart(const SqlDialectSpec& dialect, const SelectQuery* query,
                            std::string* out) {
  // Only the first/skip style places row limits right after "select"; other styles write theirs at
  // the end. Example: limit 10 and offset 20 give "select first 10 skip 20 ", each part written
  // only when it is not 0.
  if (dialect.rowLimits != RowLimitStyle::kFirstSkip) return true;
  if (query->limit != 0) {
    out->append("first ");
    AppendNumber(query->limit, out);
    out->push_back(' ');
  }
  if (query->offset != 0) {
    out->append("skip ");
    AppendNumber(query->offset, out);
    out->push_back(' ');
  }
  return true;
}

void AppendRowLimitsAtEnd(const SqlDialectSpec& dialect, const SelectQuery* query,
                          std::string* out) {
  // A limit of 0 writes no end clause, and then the offset is not written either. Example: limit
  // 10 with offset 20 gives "limit 10 offset 20" in the limit/offset style and "limit 20 , 10" in
  // the comma style, where the offset comes first.
  if (query->limit == 0) return;
  if (dialect.rowLimits == RowLimitStyle::kLimitOffset) {
    out->append("limit ");
    AppendNumber(query->limit, out);
    if (query->offset != 0) {
      out->append(" offset ");
      AppendNumber(query->offset, out);
    }
  } else if (dialect.rowLimits == RowLimitStyle::kLimitComma) {
    out->append("limit");
    if (query->offset != 0) {
      out->push_back(' ');
      AppendNumber(query->offset, out);
      out->append(" ,");
    }
    out->push_back(' ');
    AppendNumber(query->limit, out);
  }
}

bool AppendSelectBody(const SqlDialectSpec& dialect, const SqlClauseTable& clauses,
                      const SelectQuery* query, std::string* out) {
  // Negative values are refused before any text is written, so no clause with a negative count is
  // ever appended.
  if (query->limit < 0 || query->offset < 0) {
    LogError("Negative row limit %d or offset %d\n", query->limit, query->offset);
    return false;
  }
  out->append("select ");
  AppendRowLimitsAtStart(dialect, query, out);
  // With a column list, the clause writer writes the list and "from " follows it; without one, the
  // dialect's starFrom text stands for the whole select list and its from keyword.
  if (query->columns.first != nullptr) {
    if (!clauses.generateColumnsStr(&query->columns, out)) return false;
    out->append("from ");
  } else {
    out->append(dialect.starFrom);
  }
  const bool hasJoins = query->joins.first != nullptr;
  const bool hasTables = query->tables.first != nullptr;
  // At least one join or table list is needed. When both are present the joins come first, and a
  // comma separates them from the plain table list.
  if (!hasJoins && !hasTables) {
    LogError("\nNo Tables To Be Selected\n");
    return false;
  }
  if (hasJoins && !clauses.generateJoinsStr(&query->joins, out)) return false;
  if (hasTables) {
    if (hasJoins) out->push_back(',');
    if (!clauses.generateTableListStr(&query->tables, out)) return false;
  }
  // Optional clauses are written only when present, in a fixed order: criteria, group by, sort,
  // then the end limits. A failing clause writer refuses the whole statement.
  if (query->criteria != nullptr && !clauses.generateCriteriaStr(query->criteria, out)) {
    return false;
  }
  if (query->groupBy != nullptr && !clauses.generateGroupByStr(query->groupBy, out)) return false;
  if (query->sort != nullptr && !clauses.generateSortColumnStr(query->sort, out)) return false;
  AppendRowLimitsAtEnd(dialect, query, out);
  return true;
}

// ---- Rows

// The stored width of the n-th value of a row.
int32_t ValueLength(const RowObject* row, int32_t n) {
  // Without a lengths array every value reports -1. The size estimate counts that like an absent
  // value, and the literal writer receives it as it is.
  return row->lengths != nullptr ? row->lengths[n] : -1;
}

// Key membership is a case-insensitive name comparison against the primary-key list; null entries
// in the list never match.
bool IsKeyColumn(const TableDefn* table, const char* columnName) {
  if (table->constraints == nullptr) return false;
  for (int32_t i = 0; i < table->constraints->primaryKeyCount; ++i) {
    const char* key = table->constraints->primaryKeyColumns[i];
    if (key != nullptr && StringCompareNoCase(key, columnName) == 0) return true;
  }
  return false;
}

// The definition of a table that has columns, or none (without a message, as a missing table is
// the caller's to report).
const TableDefn* DefinitionWithColumns(const char* tableName) {
  if (tableName == nullptr) return nullptr;
  const TableDefn* table = GetTableDefnByName(tableName);
  if (table == nullptr || table->columns == nullptr || table->columns->first == nullptr) {
    return nullptr;
  }
  return table;
}

// True when every primary-key column names a column of the table, so that a WHERE over the key
// columns selects exactly one row.
bool HasWholePrimaryKey(const TableDefn* table) {
  // A table with no constraints or a key count of 0 has no key to select by. Example: key list
  // (ID, CODE) over columns ID and NAME fails on CODE.
  if (table->constraints == nullptr || table->constraints->primaryKeyCount <= 0) return false;
  for (int32_t i = 0; i < table->constraints->primaryKeyCount; ++i) {
    const char* key = table->constraints->primaryKeyColumns[i];
    bool found = false;
    for (const VectorNode* node = table->columns->first; node != nullptr && !found;
         node = node->next) {
      // The found flag ends the inner scan at the first column whose name matches.
      found = key != nullptr &&
              StringCompareNoCase(static_cast<const ColumnDefn*>(node->element)->name, key) == 0;
    }
    if (!found) return false;
  }
  return true;
}

// Room for a statement over every value of a row, so that it is built in one block.
size_t EstimateRowStatementSize(const TableDefn* table, const RowObject* row) {
  // Only a reservation, so a low estimate costs just a reallocation. Example: table "T" with one
  // blob column "B" of length 10 gives 64+1 + 1+8 + 2*10+24 = 118.
  size_t size = 64 + strlen(table->name);
  int32_t n = 0;
  for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next, ++n) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    size += strlen(column->name) + 8;
    const int32_t length = ValueLength(row, n);
    // An absent value or one of unknown width is budgeted 8 bytes. Blob and unsupported types get
    // two bytes per value byte; other types get their width plus an eighth plus 32.
    if (row->values[n] == nullptr || length < 0) {
      size += 8;
    } else if (column->dataType == VEL_SQL_BLOB || column->dataType == VEL_SQL_NOT_SUPPORTED_TYPE) {
      size += 2 * static_cast<size_t>(length) + 24;
    } else {
      size += static_cast<size_t>(length) + length / 8 + 32;
    }
  }
  return size;
}

bool AppendRowValue(const SqlDialectSpec& dialect, const char* tableName,
                    const ColumnDefn* column, const RowObject* row, int32_t n, std::string* out) {
  // The value at definition position n goes to the dialect's literal writer by its column's type.
  // A refusal is logged with the dialect name and the type number, and it refuses the statement.
  if (AppendSqlLiteral(out, row->values[n], ValueLength(row, n), column->dataType,
                       dialect.literals)) {
    return true;
  }
  LogError("Value of column %s of table %s cannot be written as %s SQL for its type %u\n",
           column->name, tableName, dialect.name, static_cast<unsigned>(column->dataType));
  return false;
}

// "<key>=<value>" for every key column, joined by " and ". A key value that is absent cannot
// select the row (a comparison with NULL matches nothing), so it refuses the statement.
bool AppendKeyCondition(const SqlDialectSpec& dialect, const TableDefn* table,
                        const RowObject* row, const char* statement, std::string* out) {
  // The whole key is checked before anything is appended, so a refused statement leaves no partial
  // condition behind.
  if (!HasWholePrimaryKey(table)) {
    LogError("Cannot write %s for table %s: it has no primary key to select the row by\n",
             statement, table->name);
    return false;
  }
  bool first = true;
  int32_t n = 0;
  // n counts definition columns in step with the node, so row->values[n] is this column's value;
  // the row's values must be in definition order.
  for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next, ++n) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    if (!IsKeyColumn(table, column->name)) continue;
    if (row->values[n] == nullptr) {
      LogError("Cannot write %s for table %s: key column %s has no value\n", statement,
               table->name, column->name);
      return false;
    }
    // Example: key (ID, CODE) gives "ID=<literal> and CODE=<literal>", with each column written in
    // definition order, not key-list order.
    if (!first) out->append(" and ");
    first = false;
    out->append(column->name);
    out->push_back('=');
    if (!AppendRowValue(dialect, table->name, column, row, n, out)) return false;
  }
  return true;
}

// The SET list over the columns the set names (every column without a set). Key columns select
// the row and are never set.
bool AppendSetList(const SqlDialectSpec& dialect, const TableDefn* table, const RowObject* row,
                   const uint8_t* columnSet, std::string* out) {
  bool first = true;
  int32_t n = 0;
  for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next, ++n) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    // columnSet is indexed by definition position, like row->values; a zero byte skips that
    // column.
    if (columnSet != nullptr && columnSet[n] == 0) continue;
    // A key column named in the set is traced and skipped, not refused, because it appears in the
    // WHERE clause instead.
    if (IsKeyColumn(table, column->name)) {
      LogTrace("Update has the primary key column %s in its SET clause; it selects the row\n",
               column->name);
      continue;
    }
    // Commas go only between written entries, so skipped columns leave no empty slots.
    if (!first) out->push_back(',');
    first = false;
    out->append(column->name);
    out->push_back('=');
    if (!AppendRowValue(dialect, table->name, column, row, n, out)) {
      LogError("Unsupported Datatype Used in Query generation.\n");
      return false;
    }
  }
  // If nothing was written, the text would end in "set " with no assignment. The message depends
  // on whether a column set was given.
  if (first) {
    LogError(columnSet == nullptr
                 ? "Cannot write UPDATE for table %s: every column is a key column\n"
                 : "Cannot write UPDATE for table %s: its column set holds no column to set\n",
             table->name);
    return false;
  }
  return true;
}

// ---- CREATE TABLE

void LogTableDefinition(const TableDefn* table) {
  // The whole definition is traced before its CREATE is built; LoggedText covers absent
  // descriptions and key or reference names.
  LogTrace("Table %s : %s\n", table->name, LoggedText(table->description));
  for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    LogTrace("\tColumn %s type %u unique %u : %s\n", column->name,
             static_cast<unsigned>(column->dataType), static_cast<unsigned>(column->isUnique),
             LoggedText(column->description));
  }
  if (table->constraints == nullptr) return;
  for (int32_t i = 0; i < table->constraints->primaryKeyCount; ++i) {
    LogTrace("\tPrimary key %s\n", LoggedText(table->constraints->primaryKeyColumns[i]));
  }
  if (table->constraints->foreignKeys == nullptr) return;
  for (const VectorNode* node = table->constraints->foreignKeys->first; node != nullptr;
       node = node->next) {
    const ForeignKeyDefn* key = static_cast<const ForeignKeyDefn*>(node->element);
    LogTrace("\tForeign key %s references %s (%s)\n", LoggedText(key->localColumn),
             LoggedText(key->referenceTableName), LoggedText(key->referenceColumn));
  }
}

bool AppendColumnLine(const SqlDialectSpec& dialect, const TableDefn* table,
                      const ColumnDefn* column, std::string* out) {
  // The type text is looked up per dialect; an unknown type refuses the whole CREATE statement.
  const ColumnTypeText* type = GetColumnTypeText(dialect, column->dataType);
  if (type == nullptr) {
    LogError("Column %s of table %s has the unknown type %u\n", column->name, table->name,
             static_cast<unsigned>(column->dataType));
    return false;
  }
  out->push_back('\t');
  out->append(column->name);
  out->push_back(' ');
  out->append(type->type);
  // Only varchar gets a size: maxSize when it is positive, else SQL_DEFAULT_VARCHAR_SIZE, plus the
  // dialect's varcharExtra. Example: maxSize 50 with varcharExtra 1 gives "varchar(51)".
  if (strcmp(type->type, "varchar") == 0) {
    out->push_back('(');
    AppendNumber(static_cast<long long>(column->maxSize > 0 ? column->maxSize
                                                            : SQL_DEFAULT_VARCHAR_SIZE) +
                     dialect.varcharExtra,
                 out);
    out->push_back(')');
  }
  // The shape sets the spacing. kBareSpace adds one space. Shapes with a default add a space, then
  // either "DEFAULT <literal>" or a second space; kDefaultSpace adds one more space after that.
  if (type->shape == ColumnLineShape::kBareSpace) out->push_back(' ');
  if (ShapeHasDefault(type->shape)) {
    out->push_back(' ');
    if (column->defaultValue != nullptr) {
      out->append("DEFAULT ");
      if (!AppendSqlLiteral(out, column->defaultValue, column->defaultValueLength,
                            column->dataType, dialect.literals)) {
        LogError("Default value of column %s of table %s cannot be written as %s SQL\n",
                 column->name, table->name, dialect.name);
        return false;
      }
    } else {
      out->push_back(' ');
    }
    if (type->shape == ColumnLineShape::kDefaultSpace) out->push_back(' ');
  }
  const bool key = IsKeyColumn(table, column->name);
  // A key column never holds NULL; Firebird refuses a primary key over a nullable column.
  if (column->isNullable == 0 || key) out->append(" NOT NULL");
  // UNIQUE is written only when isUnique is exactly 1. On a key column it is written only for
  // dialects whose uniqueOnKeyColumns is set.
  if (column->isUnique == 1 && (dialect.uniqueOnKeyColumns || !key)) out->append(" UNIQUE");
  return true;
}

void AppendPrimaryKey(const TableDefn* table, std::string* out) {
  // Key names are joined by ", " with no trailing separator. AppendForeignKeys adds its own
  // leading ",\n" when foreign keys follow.
  out->append("\tPRIMARY KEY(");
  for (int32_t i = 0; i < table->constraints->primaryKeyCount; ++i) {
    if (i > 0) out->append(", ");
    out->append(LoggedText(table->constraints->primaryKeyColumns[i]));
  }
  out->push_back(')');
}

// Foreign-key records are grouped into one FOREIGN KEY: a group takes in the records after its
// first while they name the same reference table and a reference column the group does not hold
// yet (a repeated column starts the next key, which a list like (X,Y,Y) could never be).
const VectorNode* GroupEnd(const VectorNode* first) {
  // Returns the first node outside the group, or null at the end of the list. Example: records
  // A→P.X, B→P.Y, C→P.Y, D→Q.Z form the groups (A,B), (C) and (D).
  const ForeignKeyDefn* head = static_cast<const ForeignKeyDefn*>(first->element);
  const VectorNode* node = first->next;
  for (; node != nullptr; node = node->next) {
    const ForeignKeyDefn* key = static_cast<const ForeignKeyDefn*>(node->element);
    if (StringCompareNoCase(LoggedText(key->referenceTableName),
                            LoggedText(head->referenceTableName)) != 0) {
      break;
    }
    bool repeated = false;
    // Each candidate is compared with every record from the group's first up to itself,
    // case-insensitively.
    for (const VectorNode* held = first; held != node && !repeated; held = held->next) {
      repeated =
          StringCompareNoCase(
              LoggedText(key->referenceColumn),
              LoggedText(static_cast<const ForeignKeyDefn*>(held->element)->referenceColumn)) == 0;
    }
    if (repeated) break;
  }
  return node;
}

void AppendForeignKeys(const SqlDialectSpec& dialect, const char* tableName,
                       const TableDefn* table, std::string* out) {
  // The leading ",\n" separates the first FOREIGN KEY from the line before it.
  out->append(",\n");
  // The group number names the indexes: table T gets T_IDX0, T_IDX1 and so on, one per FOREIGN
  // KEY.
  int group = 0;
  for (const VectorNode* first = table->constraints->foreignKeys->first; first != nullptr;
       ++group) {
    const VectorNode* end = GroupEnd(first);
    std::string localColumns, referenceColumns;
    for (const VectorNode* node = first; node != end; node = node->next) {
      const ForeignKeyDefn* key = static_cast<const ForeignKeyDefn*>(node->element);
      // Commas go between the columns of a group in both lists, so local and reference columns
      // stay paired by position.
      if (node != first) localColumns.push_back(','), referenceColumns.push_back(',');
      localColumns.append(LoggedText(key->localColumn));
      referenceColumns.append(LoggedText(key->referenceColumn));
    }
    const ForeignKeyDefn* head = static_cast<const ForeignKeyDefn*>(first->element);
    out->append("\tFOREIGN KEY(");
    out->append(localColumns);
    out->append(") REFERENCES ");
    out->append(LoggedText(head->referenceTableName));
    out->append(" (");
    out->append(referenceColumns);
    out->append(") ON DELETE CASCADE");
    // For dialects with foreignKeyIndexes set, each key is followed by an INDEX over the same
    // local columns.
    if (dialect.foreignKeyIndexes) {
      out->append(",\n\tINDEX ");
      out->append(tableName);
      out->append("_IDX");
      AppendNumber(group, out);
      out->append(" (");
      out->append(localColumns);
      out->push_back(')');
    }
    // The next group starts where this one ended, and separators go only between groups.
    first = end;
    if (first != nullptr) out->append(",\n");
  }
}

bool AppendCreateBody(const SqlDialectSpec& dialect, const char* tableName,
                      const TableDefn* table, std::string* out) {
  // keyCount decides whether the last column line ends with a comma, since the PRIMARY KEY line
  // would follow it.
  const int32_t keyCount = table->constraints != nullptr ? table->constraints->primaryKeyCount : 0;
  out->append("CREATE TABLE ");
  out->append(tableName);
  out->append("(\n");
  for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next) {
    if (!AppendColumnLine(dialect, table, static_cast<const ColumnDefn*>(node->element), out)) {
      return false;
    }
    out->append(node->next != nullptr || keyCount > 0 ? ",\n" : "\n");
  }
  if (keyCount > 0) AppendPrimaryKey(table, out);
  if (table->constraints != nullptr && table->constraints->foreignKeys != nullptr &&
      table->constraints->foreignKeys->first != nullptr) {
    AppendForeignKeys(dialect, tableName, table, out);
  }
  // The dialect's createEnd text closes the column list and the statement.
  out->append(dialect.createEnd);
  return true;
}

// Writes a row statement's entry line and answers its table's definition, with text reserved
// for the statement; none (nothing is written) for a table without columns or a row without
// values.
const TableDefn* BeginRowStatement(const char* entryName, const char* tableName,
                                   const RowObject* row, std::string* text) {
  // The entry line is written before any check, so it appears even when the statement is then
  // refused without a message.
  if (entryName != nullptr) LogEntry(entryName);
  const TableDefn* table = DefinitionWithColumns(tableName);
  if (table == nullptr || row == nullptr || row->values == nullptr) return nullptr;
  // Reserving the estimate up front lets the statement usually be built without regrowing the
  // text.
  text->reserve(EstimateRowStatementSize(table, row));
  return table;
}

}  // namespace

char* GenerateSelectStatement(const SqlDialectSpec& dialect, const SqlClauseTable& clauses,
                              const SelectQuery* query) {
  // A null query gives none without a message.
  if (query == nullptr) return nullptr;
  std::string text;
  text.reserve(512);
  if (!AppendSelectBody(dialect, clauses, query, &text)) return nullptr;
  LogTrace("\nSelect Query constructed is\n%s\n", text.c_str());
  return CopyStatement(text);
}

char* GenerateUpdateStatement(const SqlDialectSpec& dialect, const char* entryName,
                              const char* tableName, const RowObject* row) {
  // A null column set means every non-key column is set.
  return GenerateColumnSetUpdateStatement(dialect, entryName, tableName, row, nullptr);
}

char* GenerateColumnSetUpdateStatement(const SqlDialectSpec& dialect, const char* entryName,
                                       const char* tableName, const RowObject* row,
                                       const uint8_t* columnSet) {
  std::string text;
  const TableDefn* table = BeginRowStatement(entryName, tableName, row, &text);
  if (table == nullptr) return nullptr;
  text.append("update ");
  text.append(tableName);
  text.append(" set ");
  // The SET list comes before the key condition. Either failing drops the built text, and nothing
  // is returned.
  if (!AppendSetList(dialect, table, row, columnSet, &text)) return nullptr;
  text.append(" where ");
  if (!AppendKeyCondition(dialect, table, row, "UPDATE", &text)) return nullptr;
  LogTrace("%s\n", text.c_str());
  return CopyStatement(text);
}

char* GenerateInsertStatement(const SqlDialectSpec& dialect, const char* entryName,
                              const char* tableName, const RowObject* row) {
  std::string text;
  const TableDefn* table = BeginRowStatement(entryName, tableName, row, &text);
  if (table == nullptr) return nullptr;
  // No column names are listed, so the values must follow definition order with one entry per
  // definition column.
  text.append("insert into  ");
  text.append(tableName);
  text.append(" values(");
  int32_t n = 0;
  for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next, ++n) {
    if (n > 0) text.push_back(',');
    if (!AppendRowValue(dialect, tableName, static_cast<const ColumnDefn*>(node->element), row, n,
                        &text)) {
      return nullptr;
    }
  }
  // The dialect's insertEnd text closes the values list.
  text.append(dialect.insertEnd);
  LogTrace("%s\n", text.c_str());
  return CopyStatement(text);
}

char* GenerateDeleteStatement(const SqlDialectSpec& dialect, const char* entryName,
                              const char* tableName, const RowObject* row) {
  std::string text;
  const TableDefn* table = BeginRowStatement(entryName, tableName, row, &text);
  if (table == nullptr) return nullptr;
  text.append("delete from ");
  text.append(tableName);
  text.append("  where ");
  // The key condition alone selects the rows to delete, so a missing key or absent key value
  // refuses the statement rather than risk matching many rows.
  if (!AppendKeyCondition(dialect, table, row, "DELETE", &text)) return nullptr;
  LogTrace("%s\n", text.c_str());
  return CopyStatement(text);
}

char* GenerateKeyLookupStatement(const SqlDialectSpec& dialect, const char* entryName,
                                 const char* tableName, const RowObject* row) {
  std::string text;
  const TableDefn* table = BeginRowStatement(entryName, tableName, row, &text);
  if (table == nullptr) return nullptr;
  text.append("select * from ");
  text.append(tableName);
  text.append(" where ");
  // The lookup shares the key rules of UPDATE and DELETE, so it can select at most the one stored
  // row under the row's key.
  if (!AppendKeyCondition(dialect, table, row, "SELECT", &text)) return nullptr;
  LogTrace("%s\n", text.c_str());
  return CopyStatement(text);
}

char* GenerateCreateStatement(const SqlDialectSpec& dialect, const char* entryName,
                              const char* tableName) {
  // The entry line is written before the table is looked up, so it appears even when no definition
  // is found.
  if (entryName != nullptr) LogEntry(entryName);
  const TableDefn* table = DefinitionWithColumns(tableName);
  if (table == nullptr) return nullptr;
  LogTableDefinition(table);
  std::string text;
  text.reserve(512);
  // A column of unknown type refuses the statement; the foreign-key and key parts never fail.
  if (!AppendCreateBody(dialect, tableName, table, &text)) return nullptr;
  LogTrace("Create query is\n%s\n", text.c_str());
  return CopyStatement(text);
}
