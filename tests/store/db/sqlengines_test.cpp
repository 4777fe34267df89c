// The generated SQL of every dialect run on its real engine: PostgreSQL, MariaDB and SQLite through
// their ODBC drivers, Firebird through isql-fb on an embedded database. Every table of the sample
// dictionary is created from its generated CREATE TABLE; rows of every supported type are
// inserted, read back through the result reader, updated and deleted with the generated texts and
// compared value for value; generated SELECTs with every clause return the expected rows.
//
// The engines come from scripts/engines.sh (start DIR, then source DIR/engines.env). A missing
// variable or an engine that cannot be reached fails the test: nothing here is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/mempool.h"
#include "common/stringutils.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbstatements.h"
#include "store/db/firebirdscript.h"
#include "store/db/providerregistry.h"
#include "store/db/sqlgenerators.h"
#include "store/db/sqltestsupport.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/dictionary/dictionaryreader.h"
#include "store/storetestsupport.h"
#include "store/values/datetimevalues.h"
#include "store/values/typecodes.h"

namespace {

using sqltest::Column;
using sqltest::DefineTable;
using sqltest::Row;
using sqltest::Taken;

// Tables of this program carry this prefix, so that other programs on the same databases never
// meet them.
const char kPrefix[] = "sg_";
const char kInjection[] = "O'Brien'); DROP TABLE sg_x; --";

// ---- Firebird through isql-fb

// Runs a script on the embedded database through the suite's shared runner, which makes the
// test programs that open the database take turns.
bool RunIsql(const std::string& script, std::string* output) {
  return kttest::RunFirebirdScript(script, output);
}

// The records of isql-fb's SET LIST ON output: one vector of values per row, in column order.
std::vector<std::vector<std::string>> IsqlRecords(const std::string& output) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> current;
  size_t start = 0;
  while (start <= output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      if (!current.empty()) records.push_back(current);
      current.clear();
      continue;
    }
    current.push_back(line.size() > 32 ? line.substr(32) : std::string());
  }
  if (!current.empty()) records.push_back(current);
  return records;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// ---- Engines

struct EngineCase {
  const char* name;
  const SQLGenerator* generator;
  const char* variable;  // data source name variable; none for Firebird
};

const EngineCase kEngines[] = {
    {"PGSQL", &gv_pgsqlGenerator, "KT_PGSQL_DSN"},
    {"MYSQL", &gv_mysqlGenerator, "KT_MYSQL_DSN"},
    {"SQLITE", &gv_sqliteGenerator, "KT_SQLITE_DSN"},
    {"FIREBIRD", &gv_firebirdGenerator, nullptr},
};

void PrintTo(const EngineCase& engine, std::ostream* out) { *out << engine.name; }

bool IsTextKind(uint8_t type) {
  return type == VEL_SQL_CHAR || type == VEL_SQL_VARCHAR || type == VEL_SQL_CLOB ||
         type == VEL_SQL_TEXT || type == VEL_SQL_BLOB;
}

class SqlEnginesTest : public ::testing::TestWithParam<EngineCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(1, InitializeMemPool());
    ResetDBProvidersForTesting();
    ASSERT_TRUE(InitDBProvider());
    ASSERT_TRUE(LoadDataDictFiles(KT_SAMPLE_DATA_DIR)) << KT_SAMPLE_DATA_DIR;
    PrefixTableNames();
    if (IsFirebird()) {
      ASSERT_NE(nullptr, getenv("KT_FIREBIRD_DATABASE"))
          << "KT_FIREBIRD_DATABASE is not set: run scripts/engines.sh start DIR and source "
             "DIR/engines.env";
      ASSERT_NE(nullptr, getenv("KT_ISQL_FB")) << "KT_ISQL_FB is not set";
      std::string output;
      ASSERT_TRUE(RunIsql("SELECT 1 FROM RDB$DATABASE;\n", &output)) << output;
      return;
    }
    const char* dsn = getenv(GetParam().variable);
    ASSERT_NE(nullptr, dsn) << GetParam().variable
                            << " is not set: run scripts/engines.sh start DIR and source "
                               "DIR/engines.env";
    ASSERT_NE(nullptr, getenv("ODBCINI")) << "ODBCINI is not set";
    const std::string connect = std::string("DSN=") + dsn;
    entry_ = CreateConnParamsEntry("s", 1, dsn, nullptr, nullptr, 0, "sqlgen", 1, connect.c_str(),
                                   "ODBC", GetParam().name);
    ASSERT_NE(nullptr, entry_);
    handle_ = OpenDBConnection(entry_);
    ASSERT_NE(nullptr, handle_) << "cannot connect to " << dsn << "\n" << log_.Text();
  }
  void TearDown() override {
    if (handle_ != nullptr) CloseDBConnection(handle_);
    FreeConnParamsEntry(entry_);
    ResetConnectionPoolForTesting();
    ResetDBProvidersForTesting();
    FreeAllTableDefns();
    DeInitializeMemPool();
  }

  bool IsFirebird() const { return GetParam().variable == nullptr; }
  const SQLGenerator& Generator() const { return *GetParam().generator; }

  // The sample tables under this program's prefix (foreign keys follow).
  static void PrefixTableNames() {
    for (VectorNode* node = gv_tableDefnVect.first; node != nullptr; node = node->next) {
      TableDefn* table = static_cast<TableDefn*>(node->element);
      const std::string name = kPrefix + std::string(table->name);
      free(table->name);
      table->name = strdup(name.c_str());
      if (table->constraints == nullptr || table->constraints->foreignKeys == nullptr) continue;
      for (VectorNode* key = table->constraints->foreignKeys->first; key != nullptr;
           key = key->next) {
        ForeignKeyDefn* foreignKey = static_cast<ForeignKeyDefn*>(key->element);
        const std::string reference = kPrefix + std::string(foreignKey->referenceTableName);
        free(foreignKey->referenceTableName);
        foreignKey->referenceTableName = strdup(reference.c_str());
      }
    }
  }

  // Every table of the dictionary, each after the tables its foreign keys reference.
  static std::vector<const TableDefn*> TablesInForeignKeyOrder() {
    std::vector<const TableDefn*> pending, ordered;
    for (VectorNode* node = gv_tableDefnVect.first; node != nullptr; node = node->next) {
      pending.push_back(static_cast<const TableDefn*>(node->element));
    }
    while (!pending.empty()) {
      const size_t before = pending.size();
      for (auto it = pending.begin(); it != pending.end();) {
        bool ready = true;
        const ConstraintDefn* constraints = (*it)->constraints;
        for (VectorNode* key = constraints != nullptr && constraints->foreignKeys != nullptr
                                   ? constraints->foreignKeys->first
                                   : nullptr;
             key != nullptr; key = key->next) {
          const char* reference =
              static_cast<const ForeignKeyDefn*>(key->element)->referenceTableName;
          ready = ready && std::any_of(ordered.begin(), ordered.end(), [&](const TableDefn* t) {
                    return StringCompareNoCase(t->name, reference) == 0;
                  });
        }
        if (ready) {
          ordered.push_back(*it);
          it = pending.erase(it);
        } else {
          ++it;
        }
      }
      if (pending.size() == before) break;  // a cycle: leave the rest out
    }
    return ordered;
  }

  // Runs a statement; the script terminator is added for isql-fb.
  bool Execute(const std::string& sql) {
    if (!IsFirebird()) return ExecuteUpdate(handle_, sql.c_str()) == 1;
    std::string script = sql;
    while (!script.empty() && (script.back() == '\n' || script.back() == ' ')) script.pop_back();
    if (script.empty() || script.back() != ';') script += ';';
    std::string output;
    const bool ran = RunIsql(script + "\nCOMMIT;\n", &output);
    if (!ran) ADD_FAILURE() << "isql-fb: " << output << "\nfor: " << sql;
    return ran;
  }

  void DropTable(const std::string& name) {
    if (IsFirebird()) {
      std::string output;
      RunIsql("DROP TABLE " + name + ";\nCOMMIT;\n", &output);  // absent is fine
    } else {
      const std::string suffix = std::string(GetParam().name) == "PGSQL" ? " CASCADE" : "";
      ExecuteUpdate(handle_, ("DROP TABLE IF EXISTS " + name + suffix).c_str());
    }
  }

  void DropAllTables() {
    std::vector<const TableDefn*> tables = TablesInForeignKeyOrder();
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) DropTable((*it)->name);
  }

  void CreateAllTables() {
    DropAllTables();
    for (const TableDefn* table : TablesInForeignKeyOrder()) {
      const std::string sql = Taken(Generator().generateCreate(table->name));
      ASSERT_NE("<none>", sql) << table->name;
      ASSERT_TRUE(Execute(sql)) << sql << "\n" << log_.Text();
    }
  }

  // A result set of a SELECT: from the driver, or for Firebird built from isql-fb's output, every
  // value a text as the driver of a text column would deliver it (hexColumns come as hex digits).
  DBResultSet* Query(const std::string& sql, const std::vector<std::string>& names = {},
                     const std::set<std::string>& hexColumns = {}) {
    if (!IsFirebird()) {
      DBResultSet* set = ExecuteQuery(handle_, sql.c_str());
      EXPECT_NE(nullptr, set) << sql << "\n" << log_.Text();
      return set;
    }
    std::string output;
    if (!RunIsql("SET LIST ON;\n" + sql + ";\n", &output)) {
      ADD_FAILURE() << "isql-fb: " << output << "\nfor: " << sql;
      return nullptr;
    }
    const std::vector<std::vector<std::string>> records = IsqlRecords(output);
    const size_t count = !names.empty() ? names.size()
                                        : (records.empty() ? 0 : records.front().size());
    ResultColumn* columns = static_cast<ResultColumn*>(calloc(count + 1, sizeof(ResultColumn)));
    for (size_t i = 0; i < count; ++i) {
      columns[i].name = strdup(i < names.size() ? names[i].c_str() : "");
      columns[i].type = VEL_SQL_VARCHAR;
    }
    ResultRow* rows = nullptr;
    for (const std::vector<std::string>& record : records) {
      EXPECT_EQ(count, record.size()) << output;
      ResultValue* values = nullptr;
      for (size_t i = 0; i < count; ++i) {
        const std::string text = i < record.size() ? record[i] : "<null>";
        if (text == "<null>") {
          values = AppendResultValue(values, 0, nullptr);
        } else {
          const std::string bytes =
              i < names.size() && hexColumns.count(names[i]) != 0 ? FromHex(text) : text;
          values = AppendResultValue(values, static_cast<uint32_t>(bytes.size()), bytes.data());
        }
      }
      rows = AppendResultRow(rows, values);
    }
    return CreateResultSet(rows, columns, static_cast<int32_t>(count));
  }

  // Every row of a table, ordered by its first column, as row objects of the table.
  std::vector<RowObject*> ReadTable(const TableDefn* table) {
    std::vector<RowObject*> rows;
    const ColumnDefn* first = static_cast<const ColumnDefn*>(table->columns->first->element);
    DBResultSet* set = nullptr;
    if (IsFirebird()) {
      // isql-fb shows texts and blobs of the OCTETS character set as hex digits: every byte
      // comes back as it is.
      std::string sql = "SELECT ";
      std::vector<std::string> names;
      std::set<std::string> hex;
      for (VectorNode* node = table->columns->first; node != nullptr; node = node->next) {
        const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
        if (!names.empty()) sql += ", ";
        if (IsTextKind(column->dataType)) {
          sql += "CAST(" + std::string(column->name) +
                 " AS VARCHAR(8000) CHARACTER SET OCTETS) AS " + column->name;
          hex.insert(column->name);
        } else {
          sql += column->name;
        }
        names.push_back(column->name);
      }
      sql += " FROM " + std::string(table->name) + " ORDER BY " + first->name;
      set = Query(sql, names, hex);
    } else {
      SelectQuery* query = CreateSelectQuery();
      AddQueryTable(query, CreateQueryTable(table->name, nullptr, query->pool));
      Vector* sort = CreateColumnList(query->pool);
      AddColumnToList(query->pool,
                      CreateListColumn(nullptr, nullptr, first->name, nullptr, 0, VEL_SQL_INT, 0,
                                       query->pool),
                      sort);
      SetQuerySort(query, CreateQuerySort(sort, 1, query->pool));
      const std::string sql = Taken(Generator().generateSelect(query));
      FreeSelectQuery(query);
      set = Query(sql);
    }
    if (set == nullptr) return rows;
    while (NextResultRow(set) != nullptr) {
      RowObject* row = Generator().convertResultSet(set, table->name);
      EXPECT_NE(nullptr, row) << log_.Text();
      if (row == nullptr) break;
      rows.push_back(row);
    }
    FreeResultSet(set);
    return rows;
  }

  static void FreeRows(const TableDefn* table, std::vector<RowObject*>* rows) {
    for (RowObject* row : *rows) FreeRowObject(row, table->columns->count);
    rows->clear();
  }

  // Value for value: the same bytes, DECIMAL and NUMERIC the same number (engines keep their
  // own scale).
  static void ExpectSameRow(const TableDefn* table, const RowObject* expected,
                            const RowObject* actual) {
    int32_t n = 0;
    for (VectorNode* node = table->columns->first; node != nullptr; node = node->next, ++n) {
      const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
      const void* want = expected->values[n];
      const void* got = actual->values[n];
      if (want == nullptr || got == nullptr) {
        EXPECT_EQ(want == nullptr, got == nullptr) << table->name << "." << column->name;
        continue;
      }
      const std::string wantBytes(static_cast<const char*>(want),
                                  static_cast<size_t>(expected->lengths[n]));
      const std::string gotBytes(static_cast<const char*>(got),
                                 static_cast<size_t>(actual->lengths[n]));
      if (column->dataType == VEL_SQL_DECIMAL || column->dataType == VEL_SQL_NUMERIC) {
        EXPECT_EQ(strtod(wantBytes.c_str(), nullptr), strtod(gotBytes.c_str(), nullptr))
            << table->name << "." << column->name << ": " << gotBytes;
      } else {
        EXPECT_EQ(kttest::DescribeBytes(wantBytes), kttest::DescribeBytes(gotBytes))
            << table->name << "." << column->name;
      }
    }
  }

  void ExpectTableHolds(const TableDefn* table, const std::vector<const Row*>& expected) {
    std::vector<RowObject*> rows = ReadTable(table);
    EXPECT_EQ(expected.size(), rows.size()) << table->name;
    for (size_t i = 0; i < rows.size() && i < expected.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i));
      ExpectSameRow(table, expected[i]->get(), rows[i]);
    }
    FreeRows(table, &rows);
  }

  void Insert(const char* table, const Row& row) {
    const std::string sql = Taken(Generator().generateInsert(table, row.get()));
    ASSERT_NE("<none>", sql) << log_.Text();
    ASSERT_TRUE(Execute(sql)) << sql << "\n" << log_.Text();
  }

  // The text of every value of a result, row by row (numbers in decimal, doubles exact).
  static std::vector<std::vector<std::string>> Texts(DBResultSet* set) {
    std::vector<std::vector<std::string>> rows;
    if (set == nullptr) return rows;
    while (NextResultRow(set) != nullptr) {
      std::vector<std::string> row;
      const ResultValue* value = set->cursor->values;
      for (int32_t i = 0; i < set->columnCount && value != nullptr; ++i, value = value->next) {
        row.push_back(ValueText(set->columns[i], value));
      }
      rows.push_back(row);
    }
    FreeResultSet(set);
    return rows;
  }

  static std::string ValueText(const ResultColumn& column, const ResultValue* value) {
    if (value->data == nullptr) return "<null>";
    const uint8_t code = column.deliveredType != 0 ? column.deliveredType : column.type;
    char text[64];
    const unsigned char* bytes = static_cast<const unsigned char*>(value->data);
    if (code >= VEL_SQL_TINYINT && code <= VEL_SQL_UNSIGNED_LONG_INT) {
      const int width = code <= 2 ? 1 : code <= 4 ? 2 : code <= 6 ? 4 : 8;
      uint64_t raw = 0;
      for (int i = 0; i < width; ++i) raw |= static_cast<uint64_t>(bytes[i]) << (8 * i);
      if (code % 2 == 1 && width < 8 && (raw >> (8 * width - 1)) != 0) raw |= ~0ull << (8 * width);
      snprintf(text, sizeof(text), code % 2 == 1 ? "%lld" : "%llu", static_cast<long long>(raw));
      return text;
    }
    if (code == VEL_SQL_DOUBLE) {
      double number = 0;
      memcpy(&number, bytes, sizeof(number));
      snprintf(text, sizeof(text), "%.17g", number);
      return text;
    }
    if (code == VEL_SQL_BOOLEAN) return bytes[0] != 0 ? "1" : "0";
    return std::string(static_cast<const char*>(value->data), value->length);
  }

  storetest::CapturedLog log_;
  ConnParamsEntry* entry_ = nullptr;
  ConnectionHandle* handle_ = nullptr;
};

// ---- Every type

// A date or time value shaped as its column type keeps it.
std::string DateValue(uint8_t type, int year, int month, int day, int hour, int minute,
                      int second) {
  VelDateTime record{};
  if (type != VEL_SQL_TIME) {
    record.date = {static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                   static_cast<uint8_t>(day)};
    record.hasDate = 1;
  }
  if (type != VEL_SQL_DATE) {
    record.time = {static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
                   static_cast<uint8_t>(second)};
    record.hasTime = 1;
  }
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

const char kAllTypes[] = "sg_alltypes";
enum {
  kKey, kTinyint, kUnsignedTinyint, kSmallint, kUnsignedSmallint, kInt, kUnsignedInt, kBigint,
  kUnsignedBigint, kFloat, kDouble, kReal, kDecimal, kNumeric, kChar, kVarchar, kDate, kTime,
  kDateTime, kBoolean, kBlob, kClob, kText, kColumnCount
};

void DefineAllTypesTable() {
  ASSERT_TRUE(DefineTable(kAllTypes,
                          {{"C_KEY", VEL_SQL_BIGINT, 0, nullptr, 0},
                           {"C_TI", VEL_SQL_TINYINT},
                           {"C_UTI", VEL_SQL_UNSIGNED_TINYINT},
                           {"C_SI", VEL_SQL_SMALLINT},
                           {"C_USI", VEL_SQL_UNSIGNED_SMALLINT},
                           {"C_I", VEL_SQL_INT},
                           {"C_UI", VEL_SQL_UNSIGNED_INT},
                           {"C_BI", VEL_SQL_BIGINT},
                           {"C_UBI", VEL_SQL_UNSIGNED_LONG_INT},
                           {"C_F", VEL_SQL_FLOAT},
                           {"C_D", VEL_SQL_DOUBLE},
                           {"C_R", VEL_SQL_REAL},
                           {"C_DEC", VEL_SQL_DECIMAL},
                           {"C_NUM", VEL_SQL_NUMERIC},
                           {"C_CH", VEL_SQL_CHAR, 60},
                           {"C_VC", VEL_SQL_VARCHAR, 200},
                           {"C_DA", VEL_SQL_DATE},
                           {"C_TM", VEL_SQL_TIME},
                           {"C_TS", VEL_SQL_DATETIME},
                           {"C_BO", VEL_SQL_BOOLEAN},
                           {"C_BL", VEL_SQL_BLOB},
                           {"C_CL", VEL_SQL_CLOB},
                           {"C_TX", VEL_SQL_TEXT}},
                          {"C_KEY"}));
  ASSERT_TRUE(DefineTable("sg_x", {{"ID", VEL_SQL_INT, 0, nullptr, 0}}, {"ID"}));
}

std::string LongText() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + ": 'q' \\ ; \xe4\xf6\xfc. ";
  return text;
}

TEST_P(SqlEnginesTest, EveryTypeRoundTripsThroughInsertUpdateAndDelete) {
  DefineAllTypesTable();
  const TableDefn* table = GetTableDefnByName(kAllTypes);
  ASSERT_NE(nullptr, table);
  DropTable(kAllTypes);
  DropTable("sg_x");
  ASSERT_TRUE(Execute(Taken(Generator().generateCreate("sg_x"))));
  ASSERT_TRUE(Execute(Taken(Generator().generateCreate(kAllTypes)))) << log_.Text();
  const bool wideUnsigned = std::string(GetParam().name) == "MYSQL" ||
                            std::string(GetParam().name) == "PGSQL";

  Row low(kColumnCount);
  low.Number(kKey, int64_t{1}).Number(kTinyint, int8_t{-128}).Number(kUnsignedTinyint, uint8_t{0});
  low.Number(kSmallint, int16_t{-32768}).Number(kUnsignedSmallint, uint16_t{0});
  low.Number(kInt, std::numeric_limits<int32_t>::min()).Number(kUnsignedInt, uint32_t{0});
  low.Number(kBigint, std::numeric_limits<int64_t>::min()).Number(kUnsignedBigint, uint64_t{0});
  // SQLite scales decimal exponents beyond 22 in long double, which valgrind computes as a double:
  // a very small value within that range reads back exactly under every tool.
  low.Number(kFloat, 0.1f).Number(kDouble, 1e-20).Number(kReal, 1e-7f);
  low.Text(kDecimal, "-12.5000", VEL_SQL_DECIMAL).Text(kNumeric, "0.0001", VEL_SQL_NUMERIC);
  low.Text(kChar, kInjection, VEL_SQL_CHAR);
  low.Text(kVarchar, "back\\slash; semi; 'quote' \xe9\xfc\xdf", VEL_SQL_VARCHAR);
  low.Bytes(kDate, DateValue(VEL_SQL_DATE, 2024, 2, 29, 0, 0, 0).data(), 11);
  low.Bytes(kTime, DateValue(VEL_SQL_TIME, 0, 0, 0, 23, 59, 58).data(), 11);
  low.Bytes(kDateTime, DateValue(VEL_SQL_DATETIME, 1999, 12, 31, 23, 59, 59).data(), 11);
  low.Number(kBoolean, uint8_t{1});
  low.Bytes(kBlob, "\0\x01\xff\0'\\;", 7);
  low.Text(kClob, "clob 'quote' \\ \xe4", VEL_SQL_CLOB);
  low.Text(kText, LongText(), VEL_SQL_TEXT);

  Row high(kColumnCount);
  high.Number(kKey, int64_t{2})
      .Number(kTinyint, int8_t{127})
      .Number(kUnsignedTinyint, uint8_t{255});
  high.Number(kSmallint, int16_t{32767}).Number(kUnsignedSmallint, uint16_t{65535});
  high.Number(kInt, std::numeric_limits<int32_t>::max());
  high.Number(kUnsignedInt, std::numeric_limits<uint32_t>::max());
  high.Number(kBigint, std::numeric_limits<int64_t>::max());
  high.Number(kUnsignedBigint, wideUnsigned ? std::numeric_limits<uint64_t>::max()
                                            : uint64_t{9223372036854775807ull});
  high.Number(kFloat, 3.40282347e+38f).Number(kDouble, 0.12345678901).Number(kReal, -0.5f);
  high.Text(kDecimal, "99999999999999.9999", VEL_SQL_DECIMAL);
  high.Text(kNumeric, "-1.0000", VEL_SQL_NUMERIC);
  high.Text(kChar, "", VEL_SQL_CHAR).Text(kVarchar, "semi;colon", VEL_SQL_VARCHAR);
  high.Bytes(kDate, DateValue(VEL_SQL_DATE, 1970, 1, 1, 0, 0, 0).data(), 11);
  high.Bytes(kTime, DateValue(VEL_SQL_TIME, 0, 0, 0, 0, 0, 0).data(), 11);
  high.Bytes(kDateTime, DateValue(VEL_SQL_DATETIME, 2038, 1, 19, 3, 14, 8).data(), 11);
  high.Number(kBoolean, uint8_t{0}).Bytes(kBlob, "\0", 1);
  high.Text(kClob, "x", VEL_SQL_CLOB).Text(kText, "y", VEL_SQL_TEXT);

  Row empty(kColumnCount);
  empty.Number(kKey, int64_t{3});

  Insert(kAllTypes, low);
  Insert(kAllTypes, high);
  Insert(kAllTypes, empty);
  ExpectTableHolds(table, {&low, &high, &empty});

  if (!wideUnsigned) {
    // The engine has no type for the whole unsigned 64-bit range: such a value is refused.
    Row tooBig(kColumnCount);
    tooBig.Number(kKey, int64_t{4}).Number(kUnsignedBigint, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ("<none>", Taken(Generator().generateInsert(kAllTypes, tooBig.get())));
    EXPECT_TRUE(log_.HasErrors());
  }

  // Update: every kind of value changes, one to NULL.
  low.Number(kTinyint, int8_t{5}).Text(kVarchar, "changed 'again' \xe9", VEL_SQL_VARCHAR);
  low.Number(kBoolean, uint8_t{0}).Bytes(kBlob, "\xff\0", 2).Number(kDouble, -1e-7);
  low.Bytes(kDate, DateValue(VEL_SQL_DATE, 2000, 1, 1, 0, 0, 0).data(), 11);
  low.Bytes(kTime, DateValue(VEL_SQL_TIME, 0, 0, 0, 12, 0, 1).data(), 11).Absent(kText);
  const std::string update = Taken(Generator().generateUpdate(kAllTypes, low.get()));
  ASSERT_NE("<none>", update);
  ASSERT_TRUE(Execute(update)) << update;
  ExpectTableHolds(table, {&low, &high, &empty});

  const std::string remove = Taken(Generator().generateDelete(kAllTypes, high.get()));
  ASSERT_NE("<none>", remove);
  ASSERT_TRUE(Execute(remove)) << remove;
  ExpectTableHolds(table, {&low, &empty});

  // The quote in the text never ended the statement: the table it names is still there.
  const std::string count =
      IsFirebird() ? "SELECT COUNT(*) FROM sg_x" : "select count(*) from sg_x";
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"0"}}), Texts(Query(count)));
  DropTable(kAllTypes);
  DropTable("sg_x");
}

// ---- The sample dictionary

struct SampleRows {
  std::vector<Row*> owned;
  std::map<std::string, std::vector<const Row*>> byTable;
  ~SampleRows() {
    for (Row* row : owned) delete row;
  }
  // A row from texts in column order (none: NULL), in each column's stored form.
  void Add(const char* table, const std::vector<const char*>& texts) {
    const TableDefn* defn = GetTableDefnByName(table);
    ASSERT_NE(nullptr, defn) << table;
    Row* row = new Row(defn->columns->count);
    owned.push_back(row);
    int32_t n = 0;
    for (VectorNode* node = defn->columns->first; node != nullptr; node = node->next, ++n) {
      const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
      const char* text = texts[static_cast<size_t>(n)];
      if (text == nullptr) continue;
      const uint8_t type = column->dataType;
      if (type == VEL_SQL_DATE || type == VEL_SQL_TIME || type == VEL_SQL_DATETIME) {
        VelDateTime record{};
        ASSERT_TRUE(ReadVelDateTimeOfType(text, type, &record)) << text;
        if (type == VEL_SQL_DATETIME) record.hasTime = 1;
        row->Bytes(n, &record, 11);
      } else if (type == VEL_SQL_DOUBLE) {
        row->Number(n, strtod(text, nullptr));
      } else if (type == VEL_SQL_REAL || type == VEL_SQL_FLOAT) {
        row->Number(n, strtof(text, nullptr));
      } else {
        row->Text(n, text, type);
      }
    }
    byTable[table].push_back(row);
  }
};

TEST_P(SqlEnginesTest, SampleTablesAreCreatedFilledAndQueried) {
  ASSERT_TRUE(DefineTable("sg_x", {{"ID", VEL_SQL_INT, 0, nullptr, 0}}, {"ID"}));
  DropTable("sg_x");
  ASSERT_TRUE(Execute(Taken(Generator().generateCreate("sg_x"))));
  CreateAllTables();
  if (HasFatalFailure()) return;
  const bool wideUnsigned = std::string(GetParam().name) == "MYSQL" ||
                            std::string(GetParam().name) == "PGSQL";
  SampleRows rows;
  rows.Add("sg_Sites", {"1", "Berlin", "DE", "2024-01-01 00:00:00"});
  rows.Add("sg_Sites", {"2", "Paris", "FR", "2024-02-01 08:30:00"});
  rows.Add("sg_Sites", {"3", "O'Brien's", "IE", nullptr});
  rows.Add("sg_Devices", {"10", "1", "host-a", "WINDOWS", "4096", "2024-01-05", "TRUE",
                          "first; device"});
  rows.Add("sg_Devices", {"11", "1", "host-b", "LINUX", "8192", "2024-03-01", "FALSE", nullptr});
  rows.Add("sg_Devices", {"12", "2", "host-c", "MACOS", "16384", "2024-06-30", "TRUE",
                          "caf\xe9"});
  rows.Add("sg_Packages", {"100", "agent", "1.0", "0", "5"});
  rows.Add("sg_Packages", {"101", "tool", "2.1",
                           wideUnsigned ? "18446744073709551615" : "9223372036854775807", "9"});
  rows.Add("sg_Deployments", {"10", "100", "DONE", "100", "22:00:00", "2024-03-01 10:00:00"});
  rows.Add("sg_Deployments", {"11", "100", "RUNNING", "42.5", "23:30:00", nullptr});
  rows.Add("sg_Deployments", {"12", "101", "PENDING", "0", "00:15:00", nullptr});
  rows.Add("sg_DeploymentLogs", {"1000", "10", "100", "2024-03-01 10:00:01", "2", "1.5",
                                 "started"});
  rows.Add("sg_DeploymentLogs", {"1001", "10", "100", "2024-03-01 10:05:00", "4", "1e-7",
                                 kInjection});
  rows.Add("sg_DeploymentLogs", {"1002", "11", "100", "2024-03-02 11:00:00", "4", "0.125",
                                 nullptr});
  rows.Add("sg_SeqGenState", {"SiteSeq", "300"});
  if (HasFatalFailure()) return;
  for (const TableDefn* table : TablesInForeignKeyOrder()) {
    for (const Row* row : rows.byTable[table->name]) Insert(table->name, *row);
  }
  for (const TableDefn* table : TablesInForeignKeyOrder()) {
    SCOPED_TRACE(table->name);
    ExpectTableHolds(table, rows.byTable[table->name]);
  }

  // SELECTs with every clause.
  struct Check {
    const char* what;
    std::vector<std::vector<std::string>> expected;
    bool sorted = false;  // compare as a set of rows
  };
  auto run = [&](SelectQuery* query, const Check& check) {
    const std::string sql = Taken(Generator().generateSelect(query));
    ASSERT_NE("<none>", sql) << check.what << "\n" << log_.Text();
    std::vector<std::vector<std::string>> got = Texts(Query(sql));
    std::vector<std::vector<std::string>> expected = check.expected;
    if (check.sorted) {
      std::sort(got.begin(), got.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(expected, got) << check.what << "\n" << sql;
    FreeSelectQuery(query);
  };
  auto column = [](SelectQuery* q, const char* table, const char* alias, const char* name,
                   uint8_t type = VEL_SQL_VARCHAR, uint8_t function = 0) {
    return CreateListColumn(table, alias, name, nullptr, 0, type, function, q->pool);
  };
  auto list = [](SelectQuery* q, std::vector<QueryColumn*> columns) {
    Vector* made = CreateColumnList(q->pool);
    for (QueryColumn* c : columns) AddColumnToList(q->pool, c, made);
    return made;
  };
  auto text = [](SelectQuery* q, QueryColumn* c, const std::string& value, uint8_t op) {
    return CreateQueryCriterion(c, value.data(), static_cast<uint32_t>(value.size()), op, q->pool);
  };
  auto devicesJoinSites = [&](SelectQuery* q, uint8_t joinType) {
    Vector* key = list(q, {column(q, nullptr, nullptr, "SITE_ID", VEL_SQL_BIGINT)});
    if (joinType == QUERY_INNER_JOIN) {
      AddQueryJoin(q, CreateQueryJoin("sg_Devices", "d", "sg_Sites", "s", joinType, key, key,
                                      q->pool));
    } else {
      AddQueryJoin(q, CreateQueryJoin("sg_Sites", "s", "sg_Devices", "d", joinType, key, key,
                                      q->pool));
    }
  };

  {  // Aliases, a join, a text criterion and an order.
    SelectQuery* q = CreateSelectQuery();
    AddSelectColumn(q, CreateQueryColumn("sg_Devices", "d", "HOST_NAME", "H", 0, VEL_SQL_VARCHAR,
                                         0, q->pool));
    AddSelectColumn(q, CreateQueryColumn("sg_Sites", "s", "NAME", "S", 0, VEL_SQL_VARCHAR, 0,
                                         q->pool));
    devicesJoinSites(q, QUERY_INNER_JOIN);
    SetQueryCriteria(q, text(q, column(q, "sg_Sites", "s", "NAME"), "Berlin",
                             QUERY_OPERATOR_EQUAL));
    SetQuerySort(q, CreateQuerySort(list(q, {column(q, "sg_Devices", "d", "HOST_NAME")}), 1,
                                    q->pool));
    run(q, {"join", {{"host-a", "Berlin"}, {"host-b", "Berlin"}}});
  }
  {  // Group-by under table aliases, a function and a having condition.
    SelectQuery* q = CreateSelectQuery();
    AddSelectColumn(q, CreateQueryColumn("sg_Sites", "s", "NAME", nullptr, 0, VEL_SQL_VARCHAR, 0,
                                         q->pool));
    AddSelectColumn(q, CreateQueryColumn(nullptr, nullptr, nullptr, nullptr, 0, VEL_SQL_INT,
                                         QUERY_FUNCTION_COUNT, q->pool));
    devicesJoinSites(q, QUERY_INNER_JOIN);
    const int32_t one = 1;
    SetQueryGroupBy(q, CreateQueryGroupBy(
                           list(q, {column(q, "sg_Sites", "s", "NAME")}),
                           CreateQueryCriterion(column(q, "sg_Devices", "d", "DEVICE_ID",
                                                       VEL_SQL_INT, QUERY_FUNCTION_COUNT),
                                                &one, sizeof(one), QUERY_OPERATOR_GREATER,
                                                q->pool),
                           q->pool));
    run(q, {"group by", {{"Berlin", "2"}}});
  }
  {  // A left join counted per site, in order.
    SelectQuery* q = CreateSelectQuery();
    AddSelectColumn(q, CreateQueryColumn("sg_Sites", "s", "NAME", nullptr, 0, VEL_SQL_VARCHAR, 0,
                                         q->pool));
    AddSelectColumn(q, CreateQueryColumn("sg_Devices", "d", "DEVICE_ID", nullptr, 0,
                                         VEL_SQL_BIGINT, QUERY_FUNCTION_COUNT, q->pool));
    devicesJoinSites(q, QUERY_LEFT_JOIN);
    SetQueryGroupBy(q, CreateQueryGroupBy(list(q, {column(q, "sg_Sites", "s", "NAME")}), nullptr,
                                          q->pool));
    SetQuerySort(q, CreateQuerySort(list(q, {column(q, "sg_Sites", "s", "NAME")}), 1, q->pool));
    run(q, {"left join", {{"Berlin", "2"}, {"O'Brien's", "0"}, {"Paris", "1"}}});
  }
  {  // Limit and offset.
    SelectQuery* q = CreateSelectQuery();
    AddSelectColumn(q, CreateQueryColumn(nullptr, nullptr, "HOST_NAME", nullptr, 0,
                                         VEL_SQL_VARCHAR, 0, q->pool));
    AddQueryTable(q, CreateQueryTable("sg_Devices", nullptr, q->pool));
    SetQuerySort(q, CreateQuerySort(list(q, {column(q, nullptr, nullptr, "HOST_NAME")}), 0,
                                    q->pool));
    q->limit = 1;
    q->offset = 1;
    run(q, {"limit and offset", {{"host-b"}}});
  }
  {  // (A or B) and C: the OR keeps its meaning.
    SelectQuery* q = CreateSelectQuery();
    AddSelectColumn(q, CreateQueryColumn("sg_Devices", nullptr, "HOST_NAME", nullptr, 0,
                                         VEL_SQL_VARCHAR, 0, q->pool));
    AddQueryTable(q, CreateQueryTable("sg_Devices", nullptr, q->pool));
    const uint8_t yes = 1;
    SetQueryCriteria(
        q, CreateAndCriterion(
               CreateOrCriterion(text(q, column(q, "sg_Devices", nullptr, "OS_FAMILY"), "LINUX",
                                      QUERY_OPERATOR_EQUAL),
                                 text(q, column(q, "sg_Devices", nullptr, "OS_FAMILY"), "MACOS",
                                      QUERY_OPERATOR_EQUAL),
                                 q->pool),
               CreateQueryCriterion(column(q, "sg_Devices", nullptr, "IS_ACTIVE", VEL_SQL_BOOLEAN),
                                    &yes, 1, QUERY_OPERATOR_EQUAL, q->pool),
               q->pool));
    run(q, {"or under and", {{"host-c"}}});
  }
  {  // BETWEEN on a number and on a date.
    SelectQuery* q = CreateSelectQuery();
    AddSelectColumn(q, CreateQueryColumn(nullptr, nullptr, "HOST_NAME", nullptr, 0,
                                         VEL_SQL_VARCHAR, 0, q->pool));
    AddQueryTable(q, CreateQueryTable("sg_Devices", "dv", q->pool));
    SetQueryCriteria(
        q, CreateAndCriterion(
               text(q, column(q, "sg_Devices", "dv", "RAM_MB", VEL_SQL_UNSIGNED_INT),
                    "4096 and 8192", QUERY_OPERATOR_BETWEEN),
               text(q, column(q, "sg_Devices", "dv", "ENROLLED_ON", VEL_SQL_DATE),
                    "2024-03-01 and 2024-12-31", QUERY_OPERATOR_BETWEEN),
               q->pool));
    run(q, {"between", {{"host-b"}}});
  }
  {  // Aggregates.
    SelectQuery* q = CreateSelectQuery();
    for (uint8_t function : {QUERY_FUNCTION_MIN, QUERY_FUNCTION_MAX, QUERY_FUNCTION_SUM}) {
      AddSelectColumn(q, CreateQueryColumn(nullptr, nullptr, "SEVERITY", nullptr, 0,
                                           VEL_SQL_SMALLINT, function, q->pool));
    }
    AddQueryTable(q, CreateQueryTable("sg_DeploymentLogs", nullptr, q->pool));
    run(q, {"aggregates", {{"2", "4", "10"}}});
  }
  {  // A quoted text and LIKE.
    SelectQuery* q = CreateSelectQuery();
    AddSelectColumn(q, CreateQueryColumn(nullptr, nullptr, "MESSAGE", nullptr, 0, VEL_SQL_VARCHAR,
                                         0, q->pool));
    AddQueryTable(q, CreateQueryTable("sg_DeploymentLogs", nullptr, q->pool));
    SetQueryCriteria(q, CreateOrCriterion(text(q, column(q, nullptr, nullptr, "MESSAGE"),
                                               kInjection, QUERY_OPERATOR_EQUAL),
                                          text(q, column(q, nullptr, nullptr, "MESSAGE"),
                                               "start%", QUERY_OPERATOR_LIKE),
                                          q->pool));
    SetQuerySort(q, CreateQuerySort(list(q, {column(q, nullptr, nullptr, "LOG_ID")}), 1,
                                    q->pool));
    run(q, {"quoted text", {{"started"}, {kInjection}}});
  }
  {  // DISTINCT.
    SelectQuery* q = CreateSelectQuery();
    AddSelectColumn(q, CreateQueryColumn(nullptr, nullptr, "SITE_ID", nullptr, 0, VEL_SQL_BIGINT,
                                         QUERY_FUNCTION_DISTINCT, q->pool));
    AddQueryTable(q, CreateQueryTable("sg_Devices", nullptr, q->pool));
    run(q, {"distinct", {{"1"}, {"2"}}, true});
  }

  // A row with a two-column key goes alone.
  std::vector<const Row*>& deployments = rows.byTable["sg_Deployments"];
  std::vector<const Row*>& logs = rows.byTable["sg_DeploymentLogs"];
  logs.pop_back();  // its deployment goes (its foreign key to the deployment)
  std::string remove =
      Taken(Generator().generateDelete("sg_DeploymentLogs", rows.owned[13]->get()));
  ASSERT_TRUE(Execute(remove)) << remove;
  remove = Taken(Generator().generateDelete("sg_Deployments", deployments[1]->get()));
  ASSERT_TRUE(Execute(remove)) << remove;
  deployments.erase(deployments.begin() + 1);
  ExpectTableHolds(GetTableDefnByName("sg_Deployments"), deployments);
  ExpectTableHolds(GetTableDefnByName("sg_DeploymentLogs"), logs);
  const std::string count =
      IsFirebird() ? "SELECT COUNT(*) FROM sg_x" : "select count(*) from sg_x";
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"0"}}), Texts(Query(count)));
  DropAllTables();
  DropTable("sg_x");
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlEnginesTest, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<EngineCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
