// The ODBC provider on the real engines that scripts/engines.sh starts: PostgreSQL through
// psqlODBC, MariaDB through its connector and SQLite through its driver, each reached by data
// source name alone; and the embedded Firebird database through isql-fb. Rows holding NULLs,
// awkward and non-ASCII LATIN1 texts, integer extremes, doubles and blobs with zero bytes are
// written with plain SQL and read back through ODBCExecuteQuery, value for value in their stored
// forms. Every test needs the engine environment (source DIR/engines.env) and fails without it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "store/db/connparams.h"
#include "store/db/dbresultset.h"
#include "store/db/firebirdscript.h"
#include "store/db/odbcdriver.h"
#include "store/storetestsupport.h"
#include "store/values/typecodes.h"

namespace {

enum class Engine { kPostgreSQL, kMariaDB, kSQLite };

struct EngineInfo {
  Engine engine;
  const char* name;
  const char* dsnVariable;
};

const EngineInfo kEngines[] = {
    {Engine::kPostgreSQL, "PostgreSQL", "KT_PGSQL_DSN"},
    {Engine::kMariaDB, "MariaDB", "KT_MYSQL_DSN"},
    {Engine::kSQLite, "SQLite", "KT_SQLITE_DSN"},
};

void PrintTo(const EngineInfo& info, std::ostream* os) { *os << info.name; }

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0xF];
  }
  return hex;
}

// Little-endian bytes of an integer of the given width, as integers are stored.
std::string IntegerBytes(int64_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i)
    bytes += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
  return bytes;
}

std::string DoubleBytes(double value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// One column of the test table: its type in each engine's SQL, the column type code the
// provider reports, the code of the stored form its values arrive in, and its value in each row
// (as an SQL literal and as the stored bytes; a null literal is an SQL NULL).
struct Cell {
  std::string literal;  // empty: NULL
  std::string stored;
};

class ODBCEnginesTest : public ::testing::TestWithParam<EngineInfo> {
 protected:
  void SetUp() override {
    const char* dsn = std::getenv(GetParam().dsnVariable);
    ASSERT_TRUE(dsn != nullptr && dsn[0] != '\0')
        << GetParam().dsnVariable
        << " is not set: start the engines with scripts/engines.sh start DIR and source "
           "DIR/engines.env";
    ASSERT_NE(nullptr, std::getenv("ODBCINI")) << "ODBCINI is not set";
    ASSERT_NE(nullptr, std::getenv("ODBCSYSINI")) << "ODBCSYSINI is not set";
    entry_ = CreateConnParamsEntry("s", 1, dsn, nullptr, nullptr, 0, GetParam().name, 0, nullptr,
                                   "ODBC", "ANY");
    ASSERT_NE(nullptr, entry_);
    handle_ = ODBCConnect(entry_);
    ASSERT_NE(nullptr, handle_) << "cannot connect to " << dsn << ":\n" << log_.Text();
  }
  void TearDown() override {
    if (handle_ != nullptr) {
      for (const std::string& table : tables_) {
        ODBCExecuteUpdate(handle_, ("DROP TABLE " + table).c_str());
      }
      ODBCClose(handle_);
      free(handle_->connectionName);
      free(handle_);
    }
    FreeConnParamsEntry(entry_);
  }

  Engine engine() const { return GetParam().engine; }

  // A text literal: quotes doubled, and for MariaDB, whose literals know escapes, the backslash.
  std::string TextLiteral(const std::string& text) const {
    std::string literal = "'";
    for (char c : text) {
      if (c == '\'') literal += '\'';
      if (c == '\\' && engine() == Engine::kMariaDB) literal += '\\';
      literal += c;
    }
    return literal + "'";
  }
  std::string BlobLiteral(const std::string& bytes) const {
    if (engine() == Engine::kPostgreSQL) return "decode('" + Hex(bytes) + "', 'hex')";
    return "X'" + Hex(bytes) + "'";
  }

  // Creates a table under a test prefix (dropped first if an earlier run left it).
  void CreateTable(const std::string& name, const std::string& columns) {
    ODBCExecuteUpdate(handle_, ("DROP TABLE IF EXISTS " + name).c_str());
    ASSERT_EQ(1,
              ODBCExecuteUpdate(handle_, ("CREATE TABLE " + name + " (" + columns + ")").c_str()))
        << log_.Text();
    tables_.push_back(name);
  }

  // The one-row, one-column text answer of a query.
  std::string QueryText(const std::string& sql) {
    DBResultSet* set = ODBCExecuteQuery(handle_, sql.c_str());
    std::string text = "(no answer)";
    if (set != nullptr && NextResultRow(set) != nullptr) {
      uint32_t length = 0;
      const void* value = GetResultValue(GetResultColumnName(0, set), &length, set);
      text = value != nullptr ? std::string(static_cast<const char*>(value), length) : "(null)";
    }
    FreeResultSet(set);
    return text;
  }

  storetest::CapturedLog log_;
  ConnParamsEntry* entry_ = nullptr;
  ConnectionHandle* handle_ = nullptr;
  std::vector<std::string> tables_;
};

// A data source name alone reaches its own server, database and code page: no Driver keyword
// sends the connection elsewhere.
TEST_P(ODBCEnginesTest, DataSourceNameReachesItsDatabaseInLatin1) {
  switch (engine()) {
    case Engine::kPostgreSQL:
      EXPECT_EQ("ktest", QueryText("SELECT current_database()"));
      EXPECT_EQ("LATIN1", QueryText("SELECT current_setting('client_encoding')"));
      EXPECT_EQ("LATIN1", QueryText("SELECT pg_encoding_to_char(encoding) FROM pg_database "
                                    "WHERE datname = current_database()"));
      break;
    case Engine::kMariaDB:
      EXPECT_EQ("ktest", QueryText("SELECT DATABASE()"));
      EXPECT_EQ("latin1", QueryText("SELECT @@character_set_connection"));
      EXPECT_EQ("latin1", QueryText("SELECT @@character_set_database"));
      EXPECT_EQ("kt", QueryText("SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1)"));
      break;
    case Engine::kSQLite: {
      const std::string file =
          QueryText("SELECT file FROM pragma_database_list WHERE name = 'main'");
      EXPECT_NE(std::string::npos, file.find("ktest.db")) << file;
      break;
    }
  }
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_P(ODBCEnginesTest, RowsComeBackValueForValueInTheirStoredForms) {
  const bool postgres = engine() == Engine::kPostgreSQL;
  // PostgreSQL has no one-byte integer: its smallest is a SMALLINT.
  const std::string tinyType = postgres ? "smallint" : "tinyint";
  const int tinyWidth = postgres ? 2 : 1;
  const int64_t tinyMin = postgres ? INT16_MIN : INT8_MIN;
  const int64_t tinyMax = postgres ? INT16_MAX : INT8_MAX;
  const std::string doubleType = postgres ? "double precision" : "double";
  const std::string blobType = postgres ? "bytea" : "blob";
  // SQLite reads a literal with long double arithmetic, which valgrind carries out in double
  // precision: there 1e-300 would be stored a few units off before any reading began.
  const std::string tinyDouble = engine() == Engine::kSQLite ? "-2.5e-7" : "1e-300";
  ASSERT_NO_FATAL_FAILURE(CreateTable(
      "kt_oe_values", "id integer primary key, txt varchar(200), lng text, tiny " + tinyType +
                          ", sml smallint, i integer, big bigint, dbl " + doubleType + ", bl " +
                          blobType));

  const std::string awkward = "O'Brien\\n; DROP TABLE kt_oe_values; -- \"caf\xE9\" \xE0\xFF";
  const std::string latin = std::string("\xE9t\xE9 \\ ' ; \xA0\xBF") + std::string(300, 'x');
  const std::string blob("\0\xFF" "A\0\0\x80", 6);
  struct Column {
    const char* name;
    uint8_t type;         // reported column type code
    uint8_t storedCode;   // the code whose stored form the values are in
    Cell rows[3];
  };
  const uint8_t tinyReported = postgres ? VEL_SQL_SMALLINT : VEL_SQL_BOOLEAN;
  const uint8_t tinyStored = postgres ? VEL_SQL_SMALLINT : VEL_SQL_TINYINT;
  const Column columns[] = {
      {"txt", VEL_SQL_VARCHAR, VEL_SQL_VARCHAR,
       {{TextLiteral(awkward), awkward}, {"''", ""}, {}}},
      {"lng", VEL_SQL_BLOB, VEL_SQL_BLOB, {{TextLiteral(latin), latin}, {"'-'", "-"}, {}}},
      {"tiny", tinyReported, tinyStored,
       {{std::to_string(tinyMin), IntegerBytes(tinyMin, tinyWidth)},
        {std::to_string(tinyMax), IntegerBytes(tinyMax, tinyWidth)},
        {}}},
      {"sml", VEL_SQL_SMALLINT, VEL_SQL_SMALLINT,
       {{"-32768", IntegerBytes(INT16_MIN, 2)}, {"32767", IntegerBytes(INT16_MAX, 2)}, {}}},
      {"i", VEL_SQL_INT, VEL_SQL_INT,
       {{"-2147483648", IntegerBytes(INT32_MIN, 4)},
        {"2147483647", IntegerBytes(INT32_MAX, 4)},
        {}}},
      {"big", VEL_SQL_BIGINT, VEL_SQL_BIGINT,
       {{"-9223372036854775808", IntegerBytes(INT64_MIN, 8)},
        {"9223372036854775807", IntegerBytes(INT64_MAX, 8)},
        {}}},
      {"dbl", VEL_SQL_DOUBLE, VEL_SQL_DOUBLE,
       {{"0.12345678901", DoubleBytes(0.12345678901)},
        {tinyDouble, DoubleBytes(std::strtod(tinyDouble.c_str(), nullptr))},
        {}}},
      {"bl", VEL_SQL_BLOB, VEL_SQL_BLOB,
       {{BlobLiteral(blob), blob}, {BlobLiteral(""), ""}, {}}},
  };
  constexpr int kColumns = sizeof(columns) / sizeof(columns[0]);
  for (int row = 0; row < 3; ++row) {
    std::string names = "id", values = std::to_string(row + 1);
    for (const Column& column : columns) {
      names += std::string(", ") + column.name;
      values += ", " + (column.rows[row].literal.empty() ? "NULL" : column.rows[row].literal);
    }
    ASSERT_EQ(1, ODBCExecuteUpdate(handle_, ("INSERT INTO kt_oe_values (" + names + ") VALUES (" +
                                             values + ")")
                                                .c_str()))
        << log_.Text();
  }

  std::string select = "SELECT id";
  for (const Column& column : columns) select += std::string(", ") + column.name;
  DBResultSet* set = ODBCExecuteQuery(handle_, (select + " FROM kt_oe_values ORDER BY id").c_str());
  ASSERT_NE(nullptr, set) << log_.Text();
  ASSERT_EQ(3, set->rowCount);
  ASSERT_EQ(kColumns + 1, set->columnCount);
  for (int c = 0; c < kColumns; ++c) {
    const ResultColumn& described = set->columns[c + 1];
    SCOPED_TRACE(columns[c].name);
    EXPECT_EQ(columns[c].type, described.type);
    EXPECT_EQ(columns[c].storedCode,
              described.deliveredType != 0 ? described.deliveredType : described.type);
  }
  for (int row = 0; row < 3; ++row) {
    ASSERT_NE(nullptr, NextResultRow(set));
    for (const Column& column : columns) {
      SCOPED_TRACE(std::string(column.name) + " in row " + std::to_string(row + 1));
      uint32_t length = 99;
      const char* value = static_cast<const char*>(GetResultValue(column.name, &length, set));
      const Cell& expected = column.rows[row];
      if (expected.literal.empty()) {
        EXPECT_EQ(nullptr, value);
        EXPECT_EQ(0u, length);
        continue;
      }
      ASSERT_NE(nullptr, value);
      EXPECT_EQ(kttest::DescribeBytes(expected.stored),
                kttest::DescribeBytes(std::string(value, length)));
      EXPECT_EQ(0, value[length]);  // every stored value ends with a zero byte
    }
  }
  FreeResultSet(set);
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

INSTANTIATE_TEST_SUITE_P(Engines, ODBCEnginesTest, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<EngineInfo>& info) {
                           return std::string(info.param.name);
                         });

// Firebird has no ODBC driver here: its SQL runs through isql-fb on the embedded database.
TEST(FirebirdEngineTest, Latin1TextsNumbersAndBlobsRoundTripThroughIsql) {
  ASSERT_NE(nullptr, std::getenv("KT_FIREBIRD_DATABASE"))
      << "KT_FIREBIRD_DATABASE is not set: start the engines with scripts/engines.sh start DIR "
         "and source DIR/engines.env";
  std::string output;
  kttest::RunFirebirdScript(
      "SET LIST ON;\nSELECT TRIM(RDB$CHARACTER_SET_NAME) AS CS FROM RDB$DATABASE;\n", &output);
  ASSERT_EQ(std::vector<std::string>{"ISO8859_1"}, kttest::FirebirdListValues(output, "CS"))
      << output;

  const std::string text = "O''Brien\\; DROP TABLE x; -- caf\xE9 \xFF";
  // isql-fb shows OCTETS texts as hexadecimal digits, so the blob is read back through one.
  const std::string script =
      "RECREATE TABLE KT_OE_FB_VALUES (id INTEGER NOT NULL PRIMARY KEY, txt VARCHAR(100), "
      "big BIGINT, dbl DOUBLE PRECISION, bl BLOB SUB_TYPE BINARY);\n"
      "INSERT INTO KT_OE_FB_VALUES VALUES (1, '" + text + "', -9223372036854775808, 1e-300, "
      "x'00FF4100');\n"
      "INSERT INTO KT_OE_FB_VALUES VALUES (2, NULL, 9223372036854775807, 0.12345678901, NULL);\n"
      "COMMIT;\n"
      "SET LIST ON;\n"
      "SELECT txt, OCTET_LENGTH(txt) AS txt_bytes, big, CAST(dbl AS VARCHAR(30)) AS dbl_text, "
      "OCTET_LENGTH(bl) AS bl_bytes, CAST(bl AS VARCHAR(16) CHARACTER SET OCTETS) AS bl_hex "
      "FROM KT_OE_FB_VALUES ORDER BY id;\n"
      "COMMIT;\n"
      "DROP TABLE KT_OE_FB_VALUES;\n"
      "COMMIT;\n";
  ASSERT_TRUE(kttest::RunFirebirdScript(script, &output)) << output;
  const std::string stored = "O'Brien\\; DROP TABLE x; -- caf\xE9 \xFF";
  EXPECT_EQ((std::vector<std::string>{stored, "<null>"}), kttest::FirebirdListValues(output, "TXT"))
      << kttest::DescribeBytes(output);
  // One byte per character: the texts are ISO8859_1, not UTF-8.
  EXPECT_EQ((std::vector<std::string>{std::to_string(stored.size()), "<null>"}),
            kttest::FirebirdListValues(output, "TXT_BYTES"));
  EXPECT_EQ((std::vector<std::string>{"-9223372036854775808", "9223372036854775807"}),
            kttest::FirebirdListValues(output, "BIG"));
  const std::vector<std::string> doubles = kttest::FirebirdListValues(output, "DBL_TEXT");
  ASSERT_EQ(2u, doubles.size()) << output;
  EXPECT_EQ(1e-300, std::strtod(doubles[0].c_str(), nullptr)) << doubles[0];
  EXPECT_EQ(0.12345678901, std::strtod(doubles[1].c_str(), nullptr)) << doubles[1];
  EXPECT_EQ((std::vector<std::string>{"4", "<null>"}),
            kttest::FirebirdListValues(output, "BL_BYTES"));
  EXPECT_EQ((std::vector<std::string>{"00FF4100", "<null>"}),
            kttest::FirebirdListValues(output, "BL_HEX"));
}

// A failing statement stops the script and is reported with isql-fb's message.
TEST(FirebirdEngineTest, AFailingStatementIsReported) {
  ASSERT_NE(nullptr, std::getenv("KT_FIREBIRD_DATABASE"));
  std::string output;
  EXPECT_FALSE(kttest::RunFirebirdScript("SELECT * FROM KT_OE_NO_SUCH_TABLE;\n", &output));
  EXPECT_NE(std::string::npos, output.find("KT_OE_NO_SUCH_TABLE")) << output;
}

}  // namespace
