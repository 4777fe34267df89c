// The ODBC provider against SQLite through the SQLite ODBC driver. Every test has its own
// database file and its own odbc.ini and odbcinst.ini, so no test reads or changes the machine's
// ODBC configuration.
#include "store/db/odbcdriver.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "store/db/dbprovider.h"
#include "store/db/odbcinternal.h"
#include "store/values/datetimevalues.h"
#include "store/values/typecodes.h"
#include "store/db/sqliteodbcdriver.h"
#include "store/storetestsupport.h"

namespace {

using sqlitetest::DriverDirectory;

// Each test gets its own data source name, odbc.ini and SQLite file inside dir_. entry_ is the
// default entry for the connection "main", and every handle that Open returns is closed in
// TearDown.
class ODBCDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver manager also caches data source entries by name for a while, so each test
    // names its own (data source names have at most 32 characters).
    static int serial = 0;
    // The process id plus a per-process counter keeps names distinct across tests and across test
    // programs that run at once; for example, "Dsn4711_3" stays far below the 32-character limit.
    dsn_ = "Dsn" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    kttest::WriteWholeFile(dir_.file("odbc.ini"), "[" + dsn_ + "]\nDriver=SQLite3\nDatabase=" +
                                                      dir_.file("test.db") + "\n");
    // Set before the first ODBC call of the test. The driver manager keeps the first directory
    // of odbcinst.ini it sees for the life of the process, so that file is made once per
    // process; each test still has its own data source file.
    DriverDirectory();
    // Points the driver manager at this test's data source file, overwriting the value of the
    // previous test.
    setenv("ODBCINI", dir_.file("odbc.ini").c_str(), 1);
    // Resets before InitDBProvider, so no provider state from an earlier test carries over.
    ResetDBProvidersForTesting();
    ASSERT_TRUE(InitDBProvider());
    entry_ = CreateConnParamsEntry("s", 1, dsn_.c_str(), "tester", nullptr, 0, "main", 0, nullptr,
                                   "ODBC", "SQLITE");
    ASSERT_NE(nullptr, entry_);
  }
  void TearDown() override {
    // Handles are closed before the pool and parameter resets that follow.
    for (ConnectionHandle* handle : opened_) CloseDBConnection(handle);
    ResetConnectionPoolForTesting();
    ResetConnParamsForTesting();
    FreeConnParamsEntry(entry_);
    ResetDBProvidersForTesting();
  }
  // Every handle is recorded, so TearDown closes it even when an assertion ends the test early.
  ConnectionHandle* Open(ConnParamsEntry* entry = nullptr) {
    ConnectionHandle* handle = OpenDBConnection(entry != nullptr ? entry : entry_);
    if (handle != nullptr) opened_.push_back(handle);
    return handle;
  }
  // The first row's value of a one-column integer query, or -1.
  static int QueryInt(ConnectionHandle* handle, const char* sql) {
    DBResultSet* set = ExecuteQuery(handle, sql);
    int result = -1;
    if (set != nullptr && NextResultRow(set) != nullptr) {
      const void* value = GetResultValue(GetResultColumnName(0, set), nullptr, set);
      if (value != nullptr) memcpy(&result, value, sizeof(result));
    }
    FreeResultSet(set);
    return result;
  }

  storetest::CapturedLog log_;
  kttest::TempDir dir_;
  std::string dsn_;
  ConnParamsEntry* entry_ = nullptr;
  std::vector<ConnectionHandle*> opened_;
};

// The cases show the parts: DSN, UID and PWD each get a segment. A missing user leaves an empty
// segment (";;"), and a missing DSN leaves an empty first segment and adds a Driver part. With the
// whole-string flag set, the given connection string is used unchanged.
TEST_F(ODBCDriverTest, ConnectionStringHasItsFourParts) {
  ConnParamsEntry* full = CreateConnParamsEntry("s", 1, "Dsn", "me", "pw", 0, "c", 0, nullptr,
                                                "ODBC", "SQLITE");
  ConnParamsEntry* noUser = CreateConnParamsEntry("s", 1, "Dsn", nullptr, "pw", 0, "c", 0,
                                                  "ignored", "ODBC", "SQLITE");
  ConnParamsEntry* whole = CreateConnParamsEntry("s", 1, "Dsn", "me", "pw", 0, "c", 1,
                                                 "DRIVER=X;Database=y", "ODBC", "SQLITE");
  ConnParamsEntry* noDsn = CreateConnParamsEntry("s", 1, nullptr, "me", "pw", 0, "c", 0, nullptr,
                                                 "ODBC", "SQLITE");
  // A data source names its own driver: a Driver keyword beside it would make MariaDB's
  // connector ignore the data source and connect to the local default server.
  struct Case {
    ConnParamsEntry* entry;
    const char* expected;
  } cases[] = {{full, "DSN=Dsn;UID=me;PWD=pw"},
               {noUser, "DSN=Dsn;;PWD=pw"},
               {whole, "DRIVER=X;Database=y"},
               {noDsn, ";UID=me;PWD=pw;Driver={ODBC}"}};
  // Each case frees its text and its entry, so nothing outlives the loop.
  for (const Case& c : cases) {
    char* text = CreateODBCConnectionString(c.entry);
    EXPECT_STREQ(c.expected, text);
    free(text);
    FreeConnParamsEntry(c.entry);
  }
}

TEST_F(ODBCDriverTest, ConnectsWithADsnAndRunsStatements) {
  ConnectionHandle* handle = Open();
  ASSERT_NE(nullptr, handle);
  EXPECT_STREQ("main", handle->connectionName);
  // Slot 0 is the ODBC provider's slot.
  EXPECT_EQ(0, handle->providerSlot);
  EXPECT_EQ(1, ExecuteUpdate(handle, "create table t (id integer, name varchar(20))"));
  EXPECT_EQ(1, ExecuteUpdate(handle, "insert into t values (1, 'one')"));
  // An update that touches no row still answers 1.
  EXPECT_EQ(1, ExecuteUpdate(handle, "update t set name = 'x' where id = 99"));  // no rows
  EXPECT_EQ(1, ExecuteUpdate(handle, "delete from t where id = 99"));
  EXPECT_EQ(1, QueryInt(handle, "select id from t where name = 'one'"));
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(ODBCDriverTest, ConnectsWithAWholeConnectionString) {
  const std::string database = dir_.file("whole.db");
  ConnParamsEntry* whole =
      CreateConnParamsEntry("s", 1, "unused", nullptr, nullptr, 0, "whole", 1,
                            ("DRIVER=SQLite3;Database=" + database).c_str(), "ODBC", "SQLITE");
  ConnectionHandle* handle = Open(whole);
  FreeConnParamsEntry(whole);
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(1, ExecuteUpdate(handle, "create table w (a integer)"));
  EXPECT_TRUE(kttest::FileExists(database));
}

TEST_F(ODBCDriverTest, RefusedEntriesGiveTheirMessages) {
  // A null entry is refused with the same log line as an entry without a DSN, which gives the
  // count of 2 below.
  EXPECT_EQ(nullptr, ODBCConnect(nullptr));
  // The whole-string flag is set but the DSN is null. The entry is still refused, so the DSN is
  // required even when the connection string alone could connect.
  ConnParamsEntry* noDsn = CreateConnParamsEntry("s", 1, nullptr, nullptr, nullptr, 0, "x", 1,
                                                 "DRIVER=SQLite3;Database=/tmp/never.db", "ODBC",
                                                 "SQLITE");
  EXPECT_EQ(nullptr, Open(noDsn));
  FreeConnParamsEntry(noDsn);
  EXPECT_EQ(2u, log_.Count("[ERROR]", "ODBC connection Parameter missing\n"));

  // With an unknown DSN the driver manager's message follows on a "MSG: " line.
  ConnParamsEntry* unknown = CreateConnParamsEntry("s", 1, "NoSuchDsn", "me", "Secret-Word-77", 0,
                                                   "x", 0, nullptr, "ODBC", "SQLITE");
  EXPECT_EQ(nullptr, Open(unknown));
  FreeConnParamsEntry(unknown);
  EXPECT_TRUE(log_.Has("[ERROR]", "Connecting to driver failed\n"));
  EXPECT_TRUE(log_.Text().find("MSG: ") != std::string::npos);

  // The directory does not exist, so SQLite cannot create the file. The password also sits inside
  // the connection string as PWD=.
  ConnParamsEntry* unopenable = CreateConnParamsEntry(
      "s", 1, "x", nullptr, "Secret-Word-77", 0, "x", 1,
      ("DRIVER=SQLite3;PWD=Secret-Word-77;Database=" + dir_.file("no/such/dir/x.db")).c_str(),
      "ODBC", "SQLITE");
  EXPECT_EQ(nullptr, Open(unopenable));
  FreeConnParamsEntry(unopenable);
  EXPECT_EQ(2u, log_.Count("[ERROR]", "Connecting to driver failed\n"));

  // No loaded provider has this name, so Open fails before any driver is reached.
  ConnParamsEntry* other = CreateConnParamsEntry("s", 1, dsn_.c_str(), nullptr, nullptr, 0, "x", 0,
                                                 nullptr, "NOSUCH", "SQLITE");
  EXPECT_EQ(nullptr, Open(other));  // no loaded provider of that name
  FreeConnParamsEntry(other);
  // Covers every failure above: no log line carries the password, whether it came as a field or
  // inside a whole connection string.
  EXPECT_EQ(std::string::npos, log_.Text().find("Secret-Word-77"));
}

TEST_F(ODBCDriverTest, PasswordNeverReachesTheLog) {
  ConnParamsEntry* withPassword = CreateConnParamsEntry("s", 1, dsn_.c_str(), "me", "Pw-4711-zz", 0,
                                                        "p", 0, nullptr, "ODBC", "SQLITE");
  ConnectionHandle* handle = Open(withPassword);
  FreeConnParamsEntry(withPassword);
  ASSERT_NE(nullptr, handle);
  // A failing statement writes diagnostics, and the check is that they do not reveal the password
  // the connection was opened with.
  EXPECT_EQ(0, ExecuteUpdate(handle, "this is not sql"));
  EXPECT_EQ(std::string::npos, log_.Text().find("Pw-4711-zz"));
}

TEST_F(ODBCDriverTest, FailingStatementsAreReportedAndTheConnectionStaysUsable) {
  ConnectionHandle* handle = Open();
  ASSERT_NE(nullptr, handle);
  // SQLite may reject a missing table when preparing or when executing, so either line is
  // accepted.
  EXPECT_EQ(0, ExecuteUpdate(handle, "insert into missing values (1)"));
  EXPECT_TRUE(log_.Has("[ERROR]", "SQLPrepare failed\n") ||
              log_.Has("[ERROR]", "SQLExecute failed\n"));
  // Queries go through SQLExecDirect, so their failure line differs from an update's.
  EXPECT_EQ(nullptr, ExecuteQuery(handle, "select * from missing"));
  EXPECT_TRUE(log_.Has("[ERROR]", "SQLExecDirect failed\n"));
  EXPECT_EQ(nullptr, ExecuteQueryBlob(handle, "select * from missing", nullptr, nullptr));
  // After three failures the same handle still runs statements.
  EXPECT_EQ(1, ExecuteUpdate(handle, "create table ok (a integer)"));
}

TEST_F(ODBCDriverTest, QueryWithoutRowsKeepsItsColumns) {
  ConnectionHandle* handle = Open();
  ASSERT_EQ(1, ExecuteUpdate(handle, "create table e (id integer, label varchar(10))"));
  DBResultSet* set = ExecuteQuery(handle, "select id, label from e");
  ASSERT_NE(nullptr, set);
  // A query with no rows still describes its columns.
  EXPECT_EQ(0, set->rowCount);
  EXPECT_EQ(2, set->columnCount);
  EXPECT_STREQ("label", GetResultColumnName(1, set));
  // Lookup by column name ignores case: "LABEL" finds "label". The type code matches what
  // MapODBCType gives for SQL_VARCHAR.
  EXPECT_EQ(15, GetResultColumnType("LABEL", set));
  EXPECT_EQ(nullptr, NextResultRow(set));
  FreeResultSet(set);
}

// One column of each kind the type map handles; shared by the NULL test and the stored-forms test.
const char* kAllTypesTable =
    "create table v (b tinyint, s smallint, i integer, g bigint, d double, f float, "
    "n numeric(10,2), c char(3), vc varchar(5), t text, dt date, tm time, ts timestamp, "
    "bl blob)";

TEST_F(ODBCDriverTest, NullsComeOutAsNullInEveryKindOfColumn) {
  ConnectionHandle* handle = Open();
  ASSERT_EQ(1, ExecuteUpdate(handle, kAllTypesTable));
  ASSERT_EQ(1, ExecuteUpdate(handle, "insert into v (b) values (null)"));
  DBResultSet* set = ExecuteQuery(handle, "select * from v");
  ASSERT_NE(nullptr, set);
  ASSERT_EQ(14, set->columnCount);
  ASSERT_NE(nullptr, NextResultRow(set));
  for (int32_t i = 0; i < set->columnCount; ++i) {
    // Preset to 77, so the check proves that the length is written as 0, not merely left alone.
    uint32_t length = 77;
    SCOPED_TRACE(GetResultColumnName(i, set));
    EXPECT_EQ(nullptr, GetResultValue(GetResultColumnName(i, set), &length, set));
    EXPECT_EQ(0u, length);
  }
  FreeResultSet(set);
}

TEST_F(ODBCDriverTest, ValuesTakeTheirStoredForms) {
  ConnectionHandle* handle = Open();
  ASSERT_EQ(1, ExecuteUpdate(handle, kAllTypesTable));
  ASSERT_EQ(1, ExecuteUpdate(handle,
                             "insert into v values (1, -7, 123456, 9000000000, 2.5, 0.5, 12.25, "
                             "'abc', 'hello', 'long text', '2024-02-29', '13:45:10', "
                             "'2024-02-29 13:45:10.123', null)"));
  ASSERT_EQ(1, ExecuteUpdate(handle, "insert into v (b) values (2)"));
  DBResultSet* set = ExecuteQuery(handle, "select * from v order by b");
  ASSERT_NE(nullptr, set);
  ASSERT_EQ(2, set->rowCount);
  // These codes are the ones MapODBCType gives for the types SQLite reports for these columns;
  // compare TypeMapAndDateTexts.
  EXPECT_EQ(19, GetResultColumnType("b", set));
  EXPECT_EQ(16, GetResultColumnType("dt", set));
  EXPECT_EQ(17, GetResultColumnType("tm", set));
  EXPECT_EQ(18, GetResultColumnType("ts", set));
  EXPECT_EQ(20, GetResultColumnType("bl", set));
  NextResultRow(set);
  uint32_t length = 0;
  const uint8_t* boolean = static_cast<const uint8_t*>(GetResultValue("b", &length, set));
  ASSERT_NE(nullptr, boolean);
  EXPECT_EQ(1u, length);
  EXPECT_EQ(1, *boolean);
  int16_t smallValue;
  memcpy(&smallValue, GetResultValue("s", &length, set), sizeof(smallValue));
  EXPECT_EQ(-7, smallValue);
  int32_t intValue;
  memcpy(&intValue, GetResultValue("i", &length, set), sizeof(intValue));
  EXPECT_EQ(123456, intValue);
  int64_t bigValue;
  memcpy(&bigValue, GetResultValue("g", &length, set), sizeof(bigValue));
  EXPECT_EQ(9000000000LL, bigValue);
  // A bigint arrives as 8 bytes.
  EXPECT_EQ(8u, length);
  double doubleValue;
  memcpy(&doubleValue, GetResultValue("d", &length, set), sizeof(doubleValue));
  EXPECT_EQ(2.5, doubleValue);
  EXPECT_STREQ("hello", static_cast<const char*>(GetResultValue("vc", &length, set)));
  // Text lengths leave out the terminating zero: "hello" is 5.
  EXPECT_EQ(5u, length);
  EXPECT_STREQ("long text", static_cast<const char*>(GetResultValue("t", &length, set)));

  const VelDateTime* date = static_cast<const VelDateTime*>(GetResultValue("dt", &length, set));
  ASSERT_NE(nullptr, date);
  // Every date, time or timestamp value arrives with length 11; hasDate and hasTime tell which
  // parts were read.
  EXPECT_EQ(11u, length);
  EXPECT_EQ(1, date->hasDate);
  EXPECT_EQ(0, date->hasTime);
  EXPECT_EQ(2024, date->date.year);
  EXPECT_EQ(2, date->date.month);
  EXPECT_EQ(29, date->date.day);
  const VelDateTime* time = static_cast<const VelDateTime*>(GetResultValue("tm", &length, set));
  ASSERT_NE(nullptr, time);
  EXPECT_EQ(0, time->hasDate);
  EXPECT_EQ(1, time->hasTime);
  EXPECT_EQ(13, time->time.hour);
  EXPECT_EQ(10, time->time.second);
  const VelDateTime* stamp = static_cast<const VelDateTime*>(GetResultValue("ts", &length, set));
  ASSERT_NE(nullptr, stamp);
  EXPECT_EQ(1, stamp->hasDate);
  EXPECT_EQ(1, stamp->hasTime);
  EXPECT_EQ(29, stamp->date.day);
  EXPECT_EQ(45, stamp->time.minute);
  EXPECT_EQ(10, stamp->time.second);

  // A TINYINT column is reported as BOOLEAN, but its values arrive whole as TINYINTs.
  EXPECT_EQ(VEL_SQL_TINYINT, set->columns[0].deliveredType);
  // 0 means the column delivers its values in the form its reported type names.
  EXPECT_EQ(0, set->columns[1].deliveredType);
  NextResultRow(set);
  boolean = static_cast<const uint8_t*>(GetResultValue("b", &length, set));
  ASSERT_NE(nullptr, boolean);
  EXPECT_EQ(2, *boolean);
  // PrintResultSet writes the current row at DEBUG level, tab-separated.
  PrintResultSet(set);
  // The printed row shows the value the column delivered, not a boolean reading of it.
  EXPECT_NE(std::string::npos, log_.Text().find("[DEBUG] 2\tNULL\t")) << log_.Text();
  FreeResultSet(set);
}

// Blobs are fetched as bytes and floating values read exactly, exponents included: as texts, the
// SQLite driver gives X'..' literals, a zero byte would end a blob, and the stored-form number
// reader knows no exponent. (The SQLite driver itself keeps 15 significant digits of a double,
// so the values have no more; and SQLite reads literals with long double arithmetic, which
// valgrind carries out in double precision, so literals with large exponents are avoided.)
TEST_F(ODBCDriverTest, BlobsAndDoublesComeBackExactly) {
  ConnectionHandle* handle = Open();
  // d, f and r are declared double, float and real. The loop below expects all three back as
  // 8-byte doubles.
  ASSERT_EQ(1, ExecuteUpdate(handle, "create table x (id integer, d double, f float, r real, "
                                     "t tinyint, bl blob, vb varbinary(8), inf double)"));
  // SQLite reads -1e999 and 1e999 as negative and positive infinity. The test expects them back as
  // infinities.
  ASSERT_EQ(1, ExecuteUpdate(handle, "insert into x values (1, 0.12345678901, 1e-7, "
                                     "-2.5e-7, -128, X'00FF410000', X'0000', -1e999)"));
  ASSERT_EQ(1, ExecuteUpdate(handle, "insert into x values (2, null, null, null, 127, X'', null, "
                                     "1e999)"));
  DBResultSet* set = ExecuteQuery(handle, "select d, f, r, t, bl, vb, inf from x order by id");
  ASSERT_NE(nullptr, set);
  ASSERT_NE(nullptr, NextResultRow(set));
  const double expected[] = {0.12345678901, 1e-7, -2.5e-7};
  for (int i = 0; i < 3; ++i) {
    const char* column = GetResultColumnName(i, set);
    SCOPED_TRACE(column);
    uint32_t length = 0;
    const void* value = GetResultValue(column, &length, set);
    ASSERT_NE(nullptr, value);
    ASSERT_EQ(8u, length);
    double number;
    memcpy(&number, value, sizeof(number));
    EXPECT_EQ(expected[i], number) << std::hexfloat << expected[i] << " " << number;
    const ResultColumn& described = set->columns[i];
    // A column with deliveredType 0 delivers in its reported type, so whichever of the two fields
    // applies must name a double.
    EXPECT_EQ(VEL_SQL_DOUBLE, described.deliveredType != 0 ? described.deliveredType
                                                           : described.type);
  }
  uint32_t length = 0;
  const void* tiny = GetResultValue("t", &length, set);
  ASSERT_NE(nullptr, tiny);
  EXPECT_EQ(1u, length);
  EXPECT_EQ(-128, *static_cast<const int8_t*>(tiny));
  const char* blob = static_cast<const char*>(GetResultValue("bl", &length, set));
  ASSERT_NE(nullptr, blob);
  // The zero bytes inside survive because the expected string is built with an explicit length of
  // 5.
  EXPECT_EQ(std::string("\0\xFF" "A\0\0", 5), std::string(blob, length));
  // The delivered blob also has a zero byte one past its length.
  EXPECT_EQ(0, blob[length]);
  const char* shortBlob = static_cast<const char*>(GetResultValue("vb", &length, set));
  ASSERT_NE(nullptr, shortBlob);
  EXPECT_EQ(std::string(2, '\0'), std::string(shortBlob, length));
  double infinity = 0;
  memcpy(&infinity, GetResultValue("inf", &length, set), sizeof(infinity));
  EXPECT_EQ(-HUGE_VAL, infinity);

  ASSERT_NE(nullptr, NextResultRow(set));
  EXPECT_EQ(nullptr, GetResultValue("d", &length, set));
  EXPECT_EQ(0u, length);
  EXPECT_EQ(127, *static_cast<const int8_t*>(GetResultValue("t", &length, set)));
  blob = static_cast<const char*>(GetResultValue("bl", &length, set));
  ASSERT_NE(nullptr, blob);  // an empty blob is a value, not an SQL NULL
  EXPECT_EQ(0u, length);
  // The second row's NULL varbinary answers null, unlike its empty blob above.
  EXPECT_EQ(nullptr, GetResultValue("vb", &length, set));
  memcpy(&infinity, GetResultValue("inf", &length, set), sizeof(infinity));
  EXPECT_EQ(HUGE_VAL, infinity);
  FreeResultSet(set);
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

// Columns the driver reports as unsigned say so in deliveredType, so that 255 in an unsigned
// TINYINT is not read as -1 nor as a boolean.
TEST_F(ODBCDriverTest, UnsignedIntegersArriveInTheirUnsignedKind) {
  ConnectionHandle* handle = Open();
  // SQLite accepts these declared types, and the driver reports the unsigned columns as unsigned.
  ASSERT_EQ(1, ExecuteUpdate(handle, "create table u (ut tinyint unsigned, ui integer unsigned, "
                                     "si integer)"));
  ASSERT_EQ(1, ExecuteUpdate(handle, "insert into u values (255, 4294967295, -1)"));
  DBResultSet* set = ExecuteQuery(handle, "select ut, ui, si from u");
  ASSERT_NE(nullptr, set);
  ASSERT_NE(nullptr, NextResultRow(set));
  struct Case {
    const char* column;
    uint8_t type;
    uint8_t deliveredType;
    std::string bytes;
  } cases[] = {{"ut", VEL_SQL_BOOLEAN, VEL_SQL_UNSIGNED_TINYINT, "\xFF"},
               {"ui", VEL_SQL_INT, VEL_SQL_UNSIGNED_INT, "\xFF\xFF\xFF\xFF"},
               {"si", VEL_SQL_INT, 0, "\xFF\xFF\xFF\xFF"}};
  // ui and si hold the same four 0xFF bytes; only deliveredType tells 4294967295 from -1. ut's
  // reported type is boolean, yet its deliveredType says unsigned tinyint, so 255 is not read as
  // -1 or as true.
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.column);
    EXPECT_EQ(c.type, set->columns[i].type);
    EXPECT_EQ(c.deliveredType, set->columns[i].deliveredType);
    uint32_t length = 0;
    const char* value = static_cast<const char*>(GetResultValue(c.column, &length, set));
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(c.bytes, std::string(value, length));
  }
  FreeResultSet(set);
}

TEST_F(ODBCDriverTest, LongValuesAreNeverCut) {
  ConnectionHandle* handle = Open();
  ASSERT_EQ(1, ExecuteUpdate(handle, "create table l (short varchar(5), body text, n integer)"));
  // SQLite keeps all 20000 characters despite varchar(5), so the whole value must come back beyond
  // the declared width. The 'E' at the end proves the last byte arrived.
  std::string shortColumn(20000, 'x');
  shortColumn[19999] = 'E';
  std::string body;
  // Builds "0;1;2;..." until it reaches at least 300000 bytes.
  for (int i = 0; body.size() < 300000; ++i) body += std::to_string(i) + ";";
  ASSERT_EQ(1, ExecuteUpdate(handle, ("insert into l values ('" + shortColumn + "', '" + body +
                                      "', 2147483647)").c_str()));
  // The second row holds an empty text and the smallest int32, beside the largest in the first
  // row.
  ASSERT_EQ(1, ExecuteUpdate(handle, "insert into l values ('a', '', -2147483648)"));
  // Descending order puts the row with 2147483647 first.
  DBResultSet* set = ExecuteQuery(handle, "select short, body, n from l order by n desc");
  ASSERT_NE(nullptr, set);
  NextResultRow(set);
  uint32_t length = 0;
  const char* value = static_cast<const char*>(GetResultValue("short", &length, set));
  ASSERT_NE(nullptr, value);
  EXPECT_EQ(shortColumn.size(), length);
  EXPECT_EQ(shortColumn, std::string(value, length));
  value = static_cast<const char*>(GetResultValue("body", &length, set));
  ASSERT_NE(nullptr, value);
  EXPECT_EQ(body, std::string(value, length));
  int32_t number;
  memcpy(&number, GetResultValue("n", &length, set), sizeof(number));
  EXPECT_EQ(2147483647, number);
  NextResultRow(set);
  memcpy(&number, GetResultValue("n", &length, set), sizeof(number));
  EXPECT_EQ(-2147483648, number);
  value = static_cast<const char*>(GetResultValue("body", &length, set));
  ASSERT_NE(nullptr, value);
  EXPECT_EQ(0u, length);
  FreeResultSet(set);
}

// Date and time texts as a query reads them: the fields a text does not reach are 0; a text the
// type's pattern reads no number of, or with more than a fraction of seconds after its last
// number, is an SQL NULL with an error line, and the rest of the row stays.
TEST_F(ODBCDriverTest, DateTextsWithMissingFieldsReadAsZeroAndForeignOnesAsNull) {
  struct Case {
    const char* column;
    const char* text;
    const char* value;   // printed; null: an SQL NULL
  } cases[] = {
      {"ts", "2024-01-01", "2024-01-01 00:00:00"},
      {"ts", "2024-01-01 10:20", "2024-01-01 10:20:00"},
      {"ts", "2024-01-01 10:20:30.123456", "2024-01-01 10:20:30"},
      {"ts", "2024-01-01T10:20:30", nullptr},
      {"tm", "10:20", "10:20:00"},
      {"tm", "2024-01-01", nullptr},    // never hour 2024
      {"tm", "10h11", nullptr},
      {"d", "2024-02-29", "2024-02-29"},
      {"d", "2024-02-29 10:20:30", nullptr},
      {"d", "not a date", nullptr},
  };
  ConnectionHandle* handle = Open();
  ASSERT_EQ(
      1, ExecuteUpdate(handle, "create table dates (id integer, d date, tm time, ts timestamp)"));
  int id = 0;
  // One row per case, with only the named column set. ids run from 1 in case order.
  for (const Case& c : cases) {
    const std::string sql = "insert into dates (id, " + std::string(c.column) + ") values (" +
                            std::to_string(++id) + ", '" + c.text + "')";
    ASSERT_EQ(1, ExecuteUpdate(handle, sql.c_str())) << sql;
  }
  DBResultSet* set = ExecuteQuery(handle, "select id, d, tm, ts from dates order by id");
  ASSERT_NE(nullptr, set);
  ASSERT_EQ(static_cast<int>(std::size(cases)), set->rowCount);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " \"" + c.text + "\"");
    ASSERT_NE(nullptr, NextResultRow(set));
    // Preset to 77; a NULL answer must set it to 0.
    uint32_t length = 77;
    const VelDateTime* value =
        static_cast<const VelDateTime*>(GetResultValue(c.column, &length, set));
    // The error line names the column and quotes the text, so each unreadable case is checked
    // against its own line.
    const std::string error = std::string("Column ") + c.column +
                              " holds the unreadable date or time text \"" + c.text +
                              "\"; the value is NULL\n";
    if (c.value == nullptr) {
      EXPECT_EQ(nullptr, value);
      EXPECT_EQ(0u, length);
      EXPECT_TRUE(log_.Has("[ERROR]", error)) << log_.Text();
      continue;
    }
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(11u, length);
    char* printed = VelDateTimeToString(value);
    EXPECT_STREQ(c.value, printed);
    free(printed);
    EXPECT_FALSE(log_.Has("[ERROR]", error));
    int32_t rowId = 0;
    memcpy(&rowId, GetResultValue("id", &length, set), sizeof(rowId));
    // &c - cases is the case's index; ids start at 1, so the id column of the same row must still
    // read correctly.
    EXPECT_EQ(static_cast<int32_t>(&c - cases) + 1, rowId);   // the rest of the row stays
  }
  FreeResultSet(set);
}

// Producer over a byte string, in pieces of a fixed size.
struct BlobSource {
  std::string bytes;
  size_t pieceSize;
  size_t at = 0;
  int calls = 0;
};

// Answers 1 with the next piece of at most pieceSize bytes and 2 once every byte is given; each
// call is counted, the final one too.
int ProduceBlob(const void** data, uint32_t* length, void* context) {
  BlobSource* source = static_cast<BlobSource*>(context);
  ++source->calls;
  if (source->at >= source->bytes.size()) return 2;
  const size_t piece = std::min(source->pieceSize, source->bytes.size() - source->at);
  *data = source->bytes.data() + source->at;
  *length = static_cast<uint32_t>(piece);
  source->at += piece;
  return 1;
}

struct BlobSink {
  std::vector<uint32_t> pieces;
  std::string bytes;
  int ends = 0;
  std::vector<std::string> calls;  // "piece" or "end", in order
};

// Only null data together with length 0 ends a value. A piece of length 0 with data, as an empty
// blob gives, counts as a piece.
void ConsumeBlob(const void* data, uint32_t length, void* context) {
  BlobSink* sink = static_cast<BlobSink*>(context);
  if (data == nullptr && length == 0) {
    ++sink->ends;
    sink->calls.push_back("end");
    return;
  }
  sink->calls.push_back("piece");
  sink->pieces.push_back(length);
  sink->bytes.append(static_cast<const char*>(data), length);
}

TEST_F(ODBCDriverTest, BlobStreamsInAndOutInPieces) {
  ConnectionHandle* handle = Open();
  ASSERT_EQ(1, ExecuteUpdate(handle, "create table b (id integer, name varchar(10), data blob)"));
  BlobSource source;
  // 2500 bytes of a repeating pattern, so misplaced pieces show as wrong bytes.
  for (int i = 0; i < 2500; ++i) source.bytes.push_back(static_cast<char>((i * 7) % 256));
  source.pieceSize = 600;  // several pieces, one of them partial
  // The ? is bound to the producer, which feeds the blob column.
  ASSERT_EQ(1, ExecuteUpdateBlob(handle, "insert into b values (1, 'first', ?)", ProduceBlob,
                                 &source));
  // Pieces of 600, 600, 600, 600 and 100, then the call answering 2: at least six calls.
  EXPECT_GE(source.calls, 6);

  BlobSink sink;
  DBResultSet* set = ExecuteQueryBlob(handle, "select id, name, data from b", ConsumeBlob, &sink);
  ASSERT_NE(nullptr, set);
  // The driver hands the value back in pieces of 1024: 1024 + 1024 + 452 = 2500, then one end
  // call.
  EXPECT_EQ((std::vector<uint32_t>{1024, 1024, 452}), sink.pieces);
  EXPECT_EQ(1, sink.ends);
  EXPECT_EQ(source.bytes, sink.bytes);
  ASSERT_NE(nullptr, NextResultRow(set));
  uint32_t length = 9;
  // A streamed column answers null in the rows; the preset 9 only fills the variable.
  EXPECT_EQ(nullptr, GetResultValue("data", &length, set));
  EXPECT_STREQ("first", static_cast<const char*>(GetResultValue("name", &length, set)));
  FreeResultSet(set);

  // The plain query reads the same column whole, as text.
  set = ExecuteQuery(handle, "select data from b");
  ASSERT_NE(nullptr, set);
  NextResultRow(set);
  GetResultValue("data", &length, set);
  // Only a lower bound, since the text form of the bytes may be longer than 2500.
  EXPECT_GE(length, 2500u);
  FreeResultSet(set);
}

TEST_F(ODBCDriverTest, EmptyBlobIsAnEmptyPieceAndNullOnlyTheEnd) {
  ConnectionHandle* handle = Open();
  ASSERT_EQ(1, ExecuteUpdate(handle, "create table b (id integer, data blob)"));
  // The producer's first call answers 2 at once, so an empty value is inserted.
  BlobSource empty{"", 10};
  ASSERT_EQ(1, ExecuteUpdateBlob(handle, "insert into b values (1, ?)", ProduceBlob, &empty));
  ASSERT_EQ(1, ExecuteUpdate(handle, "insert into b values (2, null)"));
  BlobSink sink;
  DBResultSet* set = ExecuteQueryBlob(handle, "select data from b order by id", ConsumeBlob, &sink);
  ASSERT_NE(nullptr, set);
  // The empty value is one piece of length 0 and its end call; the NULL only its end call.
  EXPECT_EQ((std::vector<uint32_t>{0}), sink.pieces);
  EXPECT_EQ(2, sink.ends);
  EXPECT_EQ((std::vector<std::string>{"piece", "end", "end"}), sink.calls);
  FreeResultSet(set);
}

TEST_F(ODBCDriverTest, CommitAndRollbackAreSeenByAnotherConnection) {
  ConnectionHandle* writer = Open();
  ConnectionHandle* reader = Open();
  ASSERT_NE(nullptr, writer);
  ASSERT_NE(nullptr, reader);
  ASSERT_EQ(1, ExecuteUpdate(writer, "create table tx (a integer)"));
  ASSERT_EQ(1, BeginTransaction(writer));
  ASSERT_EQ(1, ExecuteUpdate(writer, "insert into tx values (1)"));
  // The rolled-back row never becomes visible to the reader.
  ASSERT_EQ(1, RollbackTransaction(writer));
  EXPECT_EQ(0, writer->inTransaction);
  EXPECT_EQ(0, QueryInt(reader, "select count(*) from tx"));
  ASSERT_EQ(1, BeginTransaction(writer));
  ASSERT_EQ(1, ExecuteUpdate(writer, "insert into tx values (2)"));
  ASSERT_EQ(1, ExecuteUpdate(writer, "insert into tx values (3)"));
  ASSERT_EQ(1, CommitTransaction(writer));
  // The two committed rows are visible to the other connection.
  EXPECT_EQ(2, QueryInt(reader, "select count(*) from tx"));
  // Automatic commit is on again after the commit.
  ASSERT_EQ(1, ExecuteUpdate(writer, "insert into tx values (4)"));
  EXPECT_EQ(3, QueryInt(reader, "select count(*) from tx"));
  EXPECT_EQ(0, CommitTransaction(writer));  // nothing begun
}

TEST_F(ODBCDriverTest, FailedCommitStillReturnsToAutomaticCommit) {
  ConnectionHandle* writer = Open();
  // A transaction left open by the writer would lock the reader out; a short busy wait makes
  // that a quick failure.
  ConnParamsEntry* shortWait = CreateConnParamsEntry(
      "s", 1, "unused", nullptr, nullptr, 0, "reader", 1,
      ("DRIVER=SQLite3;Timeout=500;Database=" + dir_.file("test.db")).c_str(), "ODBC", "SQLITE");
  ConnectionHandle* reader = Open(shortWait);
  FreeConnParamsEntry(shortWait);
  ASSERT_NE(nullptr, writer);
  ASSERT_NE(nullptr, reader);
  ASSERT_EQ(1, ExecuteUpdate(writer, "pragma foreign_keys = on"));
  ASSERT_EQ(1, ExecuteUpdate(writer, "create table parent (id integer primary key)"));
  ASSERT_EQ(1, ExecuteUpdate(writer, "create table child (pid integer references parent(id) "
                                     "deferrable initially deferred)"));
  ASSERT_EQ(1, ExecuteUpdate(writer, "create table tx (a integer)"));
  ASSERT_EQ(1, BeginTransaction(writer));
  ASSERT_EQ(1, ExecuteUpdate(writer, "insert into tx values (1)"));
  // The missing parent is only noticed at commit, which the database then refuses.
  ASSERT_EQ(1, ExecuteUpdate(writer, "insert into child values (99)"));
  EXPECT_EQ(0, CommitTransaction(writer));
  // Even after the failed commit the handle is out of its transaction.
  EXPECT_EQ(0, writer->inTransaction);
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in commiting transaction\n"));
  // This is the first of the four diagnostic lines written for every ODBC failure (see
  // DiagnosticsAlwaysWriteFourLines), here for the commit's diagnostics.
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in starting transaction\n"));
  EXPECT_NE(std::string::npos, log_.Text().find("FOREIGN KEY")) << log_.Text();
  // Nothing of the refused transaction is kept, and what follows is committed at once.
  EXPECT_EQ(0, QueryInt(reader, "select count(*) from tx"));
  EXPECT_EQ(0, QueryInt(reader, "select count(*) from child"));
  EXPECT_EQ(1, ExecuteUpdate(writer, "insert into tx values (2)"));
  EXPECT_EQ(1, QueryInt(reader, "select count(*) from tx"));
  // The reader can write, so the writer holds no lock; a lock left behind would fail this after
  // the 500 ms wait.
  EXPECT_EQ(1, ExecuteUpdate(reader, "insert into tx values (3)"));  // no lock is left behind
  EXPECT_EQ(2, QueryInt(writer, "select count(*) from tx"));
}

TEST_F(ODBCDriverTest, DiagnosticsAlwaysWriteFourLines) {
  // Raw ODBC handles made here without the provider, to call LogODBCDiagnostics directly.
  SQLHENV environment = SQL_NULL_HENV;
  SQLHDBC connection = SQL_NULL_HDBC;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                                          reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection)));
  // A fresh connection has no diagnostic record; a null handle cannot even be asked.
  for (SQLHDBC handle : {connection, static_cast<SQLHDBC>(SQL_NULL_HDBC)}) {
    const std::string before = log_.Text();
    LogODBCDiagnostics(handle);
    const std::string added = log_.Text().substr(before.size());
    size_t lines = 0;
    for (size_t at = added.find("[ERROR]"); at != std::string::npos;
         at = added.find("[ERROR]", at + 1)) {
      ++lines;
    }
    // Exactly four [ERROR] lines in both cases, even though neither handle has a diagnostic record
    // to report.
    EXPECT_EQ(4u, lines) << added;
    for (const char* part : {"Error in starting transaction", "STATE: ", "NAT: 0", "MSG: "}) {
      EXPECT_NE(std::string::npos, added.find(part)) << part;
    }
  }
  SQLFreeHandle(SQL_HANDLE_DBC, connection);
  SQLFreeHandle(SQL_HANDLE_ENV, environment);
}

TEST_F(ODBCDriverTest, PooledConnectionsServeTwoThreads) {
  ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn_.c_str(), nullptr, nullptr, 0, "main",
                                                  0, nullptr, "ODBC", "SQLITE")));
  // A pool of two connections for one data source.
  ASSERT_TRUE(CreateConnectionPool(2));
  ConnectionHandle* setup = GetDBConnection("main");
  ASSERT_EQ(1, ExecuteUpdate(setup, "create table p (thread integer, n integer)"));
  ASSERT_TRUE(ReleaseDBConnection("main"));
  std::atomic<ConnectionHandle*> used[2] = {nullptr, nullptr};
  kttest::Signal holding[2];
  // Each thread takes a connection, raises its signal and inserts 50 rows. It then waits for the
  // other's signal before releasing, so both hold a connection at once and must get different
  // handles.
  auto work = [&](int index) {
    ConnectionHandle* handle = GetDBConnection("main");
    used[index] = handle;
    holding[index].Raise();
    for (int n = 0; n < 50 && handle != nullptr; ++n) {
      std::string sql = "insert into p values (" + std::to_string(index) + ", " +
                        std::to_string(n) + ")";
      EXPECT_EQ(1, ExecuteUpdate(handle, sql.c_str()));
    }
    // Keep the connection until the other thread holds one too; a bounded wait, so that a
    // thread that never gets there fails the test instead of hanging it.
    EXPECT_TRUE(holding[1 - index].Wait());
    EXPECT_TRUE(ReleaseDBConnection("main"));
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  ASSERT_NE(nullptr, used[0].load());
  ASSERT_NE(nullptr, used[1].load());
  EXPECT_NE(used[0].load(), used[1].load());
  ConnectionHandle* check = GetDBConnection("main");
  // Two threads times 50 inserts gives 100 rows.
  EXPECT_EQ(100, QueryInt(check, "select count(*) from p"));
  ReleaseDBConnection("main");
}

// A clock that only the test moves.
uint32_t gv_clock = 0;
uint32_t FixedClock() { return gv_clock; }

TEST_F(ODBCDriverTest, OldConnectionIsReplacedByAWorkingOne) {
  gv_clock = 5000000;
  SetDBConnectionClockForTesting(FixedClock);
  ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn_.c_str(), nullptr, nullptr, 0, "main",
                                                  0, nullptr, "ODBC", "SQLITE")));
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* first = GetDBConnection("main");
  ASSERT_EQ(1, ExecuteUpdate(first, "create table r (a integer)"));
  ASSERT_TRUE(ReleaseDBConnection("main"));
  // 27900 seconds after the connection was opened, the pool still hands out the same handle.
  gv_clock += 27900;
  EXPECT_EQ(first, GetDBConnection("main"));
  ASSERT_TRUE(ReleaseDBConnection("main"));
  // One second more, and the pool opens a new connection, stamped with the clock's value when it
  // opened.
  gv_clock += 1;
  ConnectionHandle* second = GetDBConnection("main");
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(gv_clock, second->openedAt);
  EXPECT_EQ(1, ExecuteUpdate(second, "insert into r values (1)"));
  EXPECT_EQ(1, QueryInt(second, "select count(*) from r"));
  EXPECT_TRUE(ReleaseDBConnection("main"));
}

TEST_F(ODBCDriverTest, DroppedConnectionFailsCleanly) {
  ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn_.c_str(), nullptr, nullptr, 0, "main",
                                                  0, nullptr, "ODBC", "SQLITE")));
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* handle = GetDBConnection("main");
  ASSERT_EQ(1, ExecuteUpdate(handle, "create table d (a integer)"));
  // The connection goes away underneath the store.
  SQLDisconnect(static_cast<ODBCConnection*>(handle->driverConnection)->connection);
  // The statement fails as soon as it asks for a statement handle.
  EXPECT_EQ(0, ExecuteUpdate(handle, "insert into d values (1)"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Allocating Statement Handle failed\n"));
  EXPECT_EQ(nullptr, ExecuteQuery(handle, "select a from d"));
  // The driver manager keeps the setting for a later connect, so only the commit fails.
  ASSERT_EQ(1, BeginTransaction(handle));
  EXPECT_EQ(0, CommitTransaction(handle));
  EXPECT_EQ(0, handle->inTransaction);
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in commiting transaction\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in starting transaction\n"));
  // 08003 is the ODBC state for a connection that is not open.
  EXPECT_TRUE(log_.Text().find("STATE: 08003") != std::string::npos);
  EXPECT_TRUE(ReleaseDBConnection("main"));
  CloseAllDBConnections();
  // Closing everything empties the pool, the dropped connection included.
  EXPECT_EQ(0, GetConnectionPool()->count);
}

// What a failed statement says about its connection, by SQLSTATE, native error and driver.
TEST(ODBCFailureClassification, SqlStateAndNativeErrorByDriver) {
  using K = ODBCDriverKind;
  struct Case {
    const char* state;
    int32_t native;
    ODBCDriverKind kind;
    StatementFailure failure;
  } cases[] = {
      // The connection-exception class, from any driver.
      {"08S01", 0, K::kOther, STATEMENT_FAILURE_CONNECTION},
      {"08S01", 2013, K::kMariaDB, STATEMENT_FAILURE_CONNECTION},
      {"08006", 0, K::kPostgreSQL, STATEMENT_FAILURE_CONNECTION},
      {"08003", 0, K::kSQLite, STATEMENT_FAILURE_CONNECTION},
      {"08001", 0, K::kPostgreSQL, STATEMENT_FAILURE_CONNECTION},
      {"08004", 0, K::kOther, STATEMENT_FAILURE_CONNECTION},
      // PostgreSQL ends the session: terminated, crash shutdown, cannot connect now.
      {"57P01", 7, K::kPostgreSQL, STATEMENT_FAILURE_CONNECTION},
      {"57P02", 7, K::kPostgreSQL, STATEMENT_FAILURE_CONNECTION},
      {"57P03", 0, K::kPostgreSQL, STATEMENT_FAILURE_CONNECTION},
      {"57014", 0, K::kPostgreSQL, STATEMENT_FAILURE_REFUSED},  // query cancelled only
      // MariaDB's client numbers under general states, from the MariaDB driver only.
      {"HY000", 2006, K::kMariaDB, STATEMENT_FAILURE_CONNECTION},
      {"HY000", 2013, K::kMariaDB, STATEMENT_FAILURE_CONNECTION},
      {"70100", 1927, K::kMariaDB, STATEMENT_FAILURE_CONNECTION},
      {"S1000", 2006, K::kMariaDB, STATEMENT_FAILURE_CONNECTION},
      {"70100", 1317, K::kMariaDB, STATEMENT_FAILURE_REFUSED},  // KILL QUERY: session lives
      {"HY000", 2006, K::kPostgreSQL, STATEMENT_FAILURE_REFUSED},
      {"HY000", 2013, K::kOther, STATEMENT_FAILURE_REFUSED},
      {"HY000", 1927, K::kSQLite, STATEMENT_FAILURE_REFUSED},
      // SQLite busy or locked after the driver's timeout: locked, from the SQLite driver only.
      {"HY000", 5, K::kSQLite, STATEMENT_FAILURE_LOCKED},
      {"HY000", 6, K::kSQLite, STATEMENT_FAILURE_LOCKED},
      {"S1000", 5, K::kSQLite, STATEMENT_FAILURE_LOCKED},  // as ODBC 2 applications see it
      {"HY000", 5, K::kPostgreSQL, STATEMENT_FAILURE_REFUSED},
      {"HY000", 5, K::kMariaDB, STATEMENT_FAILURE_REFUSED},
      {"HY000", 1, K::kSQLite, STATEMENT_FAILURE_REFUSED},
      {"23000", 5, K::kSQLite, STATEMENT_FAILURE_REFUSED},
      // Refusals: constraints, syntax, anything else.
      {"23505", 0, K::kPostgreSQL, STATEMENT_FAILURE_REFUSED},
      {"23000", 1062, K::kMariaDB, STATEMENT_FAILURE_REFUSED},
      {"42000", 1064, K::kMariaDB, STATEMENT_FAILURE_REFUSED},
      {"42P01", 7, K::kPostgreSQL, STATEMENT_FAILURE_REFUSED},
      {"HY000", 19, K::kSQLite, STATEMENT_FAILURE_REFUSED},
      {"HYT00", 0, K::kOther, STATEMENT_FAILURE_REFUSED},
      {"0800", 0, K::kOther, STATEMENT_FAILURE_REFUSED},     // not a whole SQLSTATE
      {"", 2006, K::kOther, STATEMENT_FAILURE_REFUSED},
      {nullptr, 0, K::kOther, STATEMENT_FAILURE_REFUSED},
      {nullptr, 2013, K::kMariaDB, STATEMENT_FAILURE_CONNECTION},
  };
  // The message prints the inputs, with "(none)" for a null state. The last case shows that for
  // the MariaDB driver a native number alone is enough to mark a lost connection.
  for (const Case& c : cases) {
    EXPECT_EQ(c.failure, ClassifyODBCFailure(c.state, c.native, c.kind))
        << (c.state != nullptr ? c.state : "(none)") << " " << c.native << " kind "
        << static_cast<int>(c.kind);
  }
}

// Matched on the file name without regard to case, so "MAODBC.DLL" counts as MariaDB. Empty or
// null names give kOther.
TEST(ODBCFailureClassification, DriverKindByTheDriversFileName) {
  struct Case {
    const char* name;
    ODBCDriverKind kind;
  } cases[] = {
      {"libmaodbc.so", ODBCDriverKind::kMariaDB},     {"MAODBC.DLL", ODBCDriverKind::kMariaDB},
      {"libmyodbc8a.so", ODBCDriverKind::kMariaDB},   {"psqlodbca.so", ODBCDriverKind::kPostgreSQL},
      {"psqlodbcw.so", ODBCDriverKind::kPostgreSQL},  {"libsqlite3odbc.so", ODBCDriverKind::kSQLite},
      {"libtdsodbc.so", ODBCDriverKind::kOther},      {"", ODBCDriverKind::kOther},
      {nullptr, ODBCDriverKind::kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.kind, ODBCDriverKindOfName(c.name)) << (c.name != nullptr ? c.name : "(none)");
  }
}

TEST_F(ODBCDriverTest, RefusedStatementLeavesTheConnectionSound) {
  ConnectionHandle* handle = Open();
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(STATEMENT_FAILURE_NONE, GetLastStatementFailure(handle));
  ASSERT_EQ(1, ExecuteUpdate(handle, "create table k (a integer primary key)"));
  ASSERT_EQ(1, ExecuteUpdate(handle, "insert into k values (1)"));
  // A duplicate primary key is refused, and the connection stays sound.
  EXPECT_EQ(0, ExecuteUpdate(handle, "insert into k values (1)"));
  EXPECT_EQ(STATEMENT_FAILURE_REFUSED, GetLastStatementFailure(handle));
  EXPECT_EQ(nullptr, ExecuteQuery(handle, "select nothing from nowhere"));
  EXPECT_EQ(STATEMENT_FAILURE_REFUSED, GetLastStatementFailure(handle));
  EXPECT_FALSE(IsConnectionBroken(handle));
  EXPECT_EQ(1, QueryInt(handle, "select count(*) from k"));
  // A successful statement sets the mark back to NONE.
  EXPECT_EQ(STATEMENT_FAILURE_NONE, GetLastStatementFailure(handle));
  // The failure lines stay as they were.
  EXPECT_TRUE(log_.Has("[ERROR]", "SQLExecute failed\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "SQLExecDirect failed\n"));
}

// The connection goes away underneath the store: the failure marks it broken, and the pool hands
// out a fresh, working one at the next take.
TEST_F(ODBCDriverTest, DroppedConnectionIsMarkedBrokenAndReplacedByThePool) {
  ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn_.c_str(), nullptr, nullptr, 0, "main",
                                                  0, nullptr, "ODBC", "SQLITE")));
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* handle = GetDBConnection("main");
  ASSERT_NE(nullptr, handle);
  ASSERT_EQ(1, ExecuteUpdate(handle, "create table d (a integer)"));
  SQLDisconnect(static_cast<ODBCConnection*>(handle->driverConnection)->connection);
  EXPECT_EQ(0, ExecuteUpdate(handle, "insert into d values (1)"));
  EXPECT_EQ(STATEMENT_FAILURE_CONNECTION, GetLastStatementFailure(handle));  // 08003
  EXPECT_TRUE(IsConnectionBroken(handle));
  // While held, taking the same name again gives the same handle, even a broken one. The two
  // releases below match the two takes.
  EXPECT_EQ(handle, GetDBConnection("main"));  // held: the same one
  EXPECT_TRUE(ReleaseDBConnection("main"));
  EXPECT_TRUE(ReleaseDBConnection("main"));
  // After the last release, the next take replaces the broken connection.
  ConnectionHandle* fresh = GetDBConnection("main");
  ASSERT_NE(nullptr, fresh);
  EXPECT_FALSE(IsConnectionBroken(fresh));
  EXPECT_EQ(1, ExecuteUpdate(fresh, "insert into d values (2)"));
  EXPECT_EQ(1, QueryInt(fresh, "select count(*) from d"));
  // The replacement takes the broken connection's place, so the pool still holds one connection.
  EXPECT_EQ(1, GetConnectionPool()->count);
  EXPECT_TRUE(ReleaseDBConnection("main"));
}

// Another connection holds the database's exclusive lock past the driver's Timeout: the
// statement fails as locked, the connection is not broken, and works again once the lock is gone.
TEST_F(ODBCDriverTest, DatabaseLockedByAnotherConnectionIsLockedNotBroken) {
  const std::string lockingDsn = dsn_ + "L";
  // Replaces the fixture's odbc.ini with one naming only this DSN, with a 200 ms busy wait and its
  // own database file.
  kttest::WriteWholeFile(dir_.file("odbc.ini"), "[" + lockingDsn +
                                                    "]\nDriver=SQLite3\nTimeout=200\nDatabase=" +
                                                    dir_.file("locked.db") + "\n");
  ConnParamsEntry* entry = CreateConnParamsEntry("s", 1, lockingDsn.c_str(), nullptr, nullptr, 0,
                                                 "locked", 0, nullptr, "ODBC", "SQLITE");
  ASSERT_NE(nullptr, entry);
  ConnectionHandle* waiter = Open(entry);
  ConnectionHandle* holder = Open(entry);
  FreeConnParamsEntry(entry);
  ASSERT_NE(nullptr, waiter);
  ASSERT_NE(nullptr, holder);
  ASSERT_EQ(1, ExecuteUpdate(waiter, "create table l (a integer)"));
  // The holder takes SQLite's exclusive lock and keeps it until its commit.
  ASSERT_EQ(1, ExecuteUpdate(holder, "begin exclusive"));
  ASSERT_EQ(1, ExecuteUpdate(holder, "insert into l values (1)"));
  // The waiter's busy wait ends after the timeout, and the failure is classified as locked.
  EXPECT_EQ(0, ExecuteUpdate(waiter, "insert into l values (2)"));
  EXPECT_EQ(STATEMENT_FAILURE_LOCKED, GetLastStatementFailure(waiter));
  EXPECT_FALSE(IsConnectionBroken(waiter));
  // A read is blocked by the exclusive lock too.
  EXPECT_EQ(nullptr, ExecuteQuery(waiter, "select count(*) from l"));
  EXPECT_EQ(STATEMENT_FAILURE_LOCKED, GetLastStatementFailure(waiter));
  EXPECT_FALSE(IsConnectionBroken(waiter));
  EXPECT_TRUE(log_.Has("[ERROR]", "SQLExecute failed\n"));
  // The commit ends the exclusive transaction and frees the database.
  ASSERT_EQ(1, ExecuteUpdate(holder, "commit"));
  EXPECT_EQ(STATEMENT_FAILURE_NONE, GetLastStatementFailure(holder));
  EXPECT_EQ(1, ExecuteUpdate(waiter, "insert into l values (2)"));
  EXPECT_EQ(STATEMENT_FAILURE_NONE, GetLastStatementFailure(waiter));
  EXPECT_EQ(2, QueryInt(waiter, "select count(*) from l"));
  EXPECT_FALSE(IsConnectionBroken(waiter));
}

TEST_F(ODBCDriverTest, TypeMapAndDateTexts) {
  struct Case {
    int32_t odbcType;
    uint8_t code;
  } cases[] = {{SQL_BIGINT, 7},   {SQL_SMALLINT, 3},  {SQL_INTEGER, 5},    {SQL_FLOAT, 10},
               {SQL_DOUBLE, 10},  {SQL_CHAR, 14},     {SQL_VARCHAR, 15},   {SQL_LONGVARCHAR, 20},
               {SQL_DATE, 16},    {SQL_TIME, 17},     {SQL_TIMESTAMP, 18}, {SQL_BINARY, 20},
               {SQL_VARBINARY, 20}, {SQL_LONGVARBINARY, 20}, {SQL_TINYINT, 19}, {SQL_NUMERIC, 13},
               {SQL_REAL, 0},     {SQL_DECIMAL, 0},   {SQL_BIT, 0},        {SQL_WCHAR, 0},
               {SQL_TYPE_DATE, 0}, {SQL_TYPE_TIMESTAMP, 0}, {999, 0}};
  // Types outside the table map to 0, and so do SQL_TYPE_DATE and SQL_TYPE_TIMESTAMP, unlike
  // SQL_DATE and SQL_TIMESTAMP. An unknown number such as 999 gives 0 as well.
  for (const Case& c : cases) EXPECT_EQ(c.code, MapODBCType(c.odbcType)) << c.odbcType;
}

// ConvertODBCDateTime reads by the type's pattern: the fields the text does not reach are 0, and
// a text of which the pattern reads no number, or with anything but a fraction of seconds after
// its last number, gives none with an error line, as does a type other than 16, 17 and 18.
TEST_F(ODBCDriverTest, DateTextsByTypePattern) {
  struct Case {
    uint8_t type;
    const char* text;
    const char* value;   // printed; null: none
  } cases[] = {
      {18, "2024-01-01", "2024-01-01 00:00:00"},
      {18, "2024-01-01 10", "2024-01-01 10:00:00"},
      {18, "2024-01-01 10:20", "2024-01-01 10:20:00"},
      {18, "2024", "2024-00-00 00:00:00"},
      {18, "2024-02-29 23:59:58.999", "2024-02-29 23:59:58"},
      {18, " 2024-1-2  3:4:5", "2024-01-02 03:04:05"},
      {18, "2024-01-01 10:20:30.", nullptr},     // a point with no digits is no fraction
      {18, "2024-01-01 10:20.5", nullptr},       // a fraction only after the seconds
      {18, "2024-01-01 10:20:30 ", nullptr},
      {18, "2024-01-01 10:20:30+02", nullptr},
      {18, "2024-01-01T10:20:30", nullptr},
      {18, "2024-01-01 ", nullptr},
      {18, "", nullptr},
      {18, "junk", nullptr},
      {18, "-", nullptr},
      {17, "10:20", "10:20:00"},
      {17, "10", "10:00:00"},
      {17, "10:20:30.5", "10:20:30"},
      {17, "-1:0:0", "255:00:00"},               // fields wrap as the constructors' do
      {17, "2024-01-01", nullptr},
      {17, "10:20:", nullptr},
      {17, "10h11", nullptr},
      {16, "2024-01-01", "2024-01-01"},
      {16, "2024-01", "2024-01-00"},
      {16, "70000-300-1", "4464-44-01"},
      {16, "2024-01-01 10:20:30", nullptr},
      {16, "2024-01-01.5", nullptr},
      {16, "10:20", nullptr},
      {15, "2024-01-01", nullptr},
  };
  // The wrapping cases follow from the arithmetic: 70000 - 65536 = 4464, 300 - 256 = 44, and -1
  // becomes 255.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " \"" + c.text + "\"");
    // Failing cases must leave the length untouched at 77, unlike GetResultValue, which writes 0.
    uint32_t length = 77;
    kttest::CBlock<VelDateTime> value(
        static_cast<VelDateTime*>(ConvertODBCDateTime(c.text, &length, c.type)));
    if (c.value == nullptr) {
      EXPECT_EQ(nullptr, value);
      EXPECT_EQ(77u, length);
      // Type 15 only has to give none; its log line is not checked.
      if (c.type != 15) {
        EXPECT_TRUE(log_.Has("[ERROR]", "The unreadable date or time text \"" +
                                            std::string(c.text) + "\" of type " +
                                            std::to_string(c.type) + " gives NULL\n"))
            << log_.Text();
      }
      continue;
    }
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(11u, length);
    // Type 17 has no date part and type 16 no time part; type 18 has both.
    EXPECT_EQ(c.type != 17, value->hasDate == 1);
    EXPECT_EQ(c.type != 16, value->hasTime == 1);
    char* printed = VelDateTimeToString(value.get());
    EXPECT_STREQ(c.value, printed);
    free(printed);
  }
  uint32_t length = 77;
  // A null text is refused, and the log shows it as "(null)".
  EXPECT_EQ(nullptr, ConvertODBCDateTime(nullptr, &length, 18));
  EXPECT_TRUE(
      log_.Has("[ERROR]", "The unreadable date or time text \"(null)\" of type 18 gives NULL\n"));
}

TEST_F(ODBCDriverTest, CreateDSNWritesADataSourceThatConnects) {
  const std::string database = dir_.file("made.db");
  // The "NULL" words stand for absent values, so no DESCRIPTION key is written.
  ASSERT_TRUE(CreateDSN("MadeDsn", "NULL", "NULL", "NULL", "NULL", database.c_str(), "SQLite3"));
  // The INFO line is logged, yet the section still appears below, in the odbc.ini that ODBCINI
  // names, beside the fixture's own data source.
  EXPECT_TRUE(log_.Text().find("[INFO] SQLConfigDataSource cannot add DSN MadeDsn") !=
              std::string::npos);
  const std::string ini = kttest::ReadWholeFile(dir_.file("odbc.ini"));
  EXPECT_NE(std::string::npos, ini.find("[MadeDsn]"));
  EXPECT_EQ(std::string::npos, ini.find("DESCRIPTION"));
  EXPECT_NE(std::string::npos, ini.find("[" + dsn_ + "]"));  // the other DSN stays
  ConnParamsEntry* made = CreateConnParamsEntry("s", 1, "MadeDsn", nullptr, nullptr, 0, "made", 0,
                                                nullptr, "ODBC", "SQLITE");
  ConnectionHandle* handle = Open(made);
  FreeConnParamsEntry(made);
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(1, ExecuteUpdate(handle, "create table m (a integer)"));
  EXPECT_TRUE(kttest::FileExists(database));
}

TEST_F(ODBCDriverTest, CreateDSNsFromFileGoesOnPastAFailingLine) {
  // Each line holds a name, description, server, user, password, database and driver. The run goes
  // on past the line whose driver cannot be configured and past the two-word line, and still
  // answers true.
  const std::string list = "First desc srv user NULL " + dir_.file("first.db") + " SQLite3\n" +
                           "Broken desc srv user NULL x No Such Driver\n" +
                           "short line\n" +
                           "Second NULL NULL NULL Secret-Pw-9 " + dir_.file("second.db") +
                           "   SQLite3";
  kttest::WriteWholeFile(dir_.file("dsns.txt"), list);
  EXPECT_TRUE(CreateDSNsFromFile(dir_.file("dsns.txt").c_str()));
  EXPECT_TRUE(log_.Has("[ERROR]", "Creating DSN Broken Failed\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "SQLConfigDataSource returned FALSE \n"));
  const std::string ini = kttest::ReadWholeFile(dir_.file("odbc.ini"));
  EXPECT_NE(std::string::npos, ini.find("[First]"));
  EXPECT_NE(std::string::npos, ini.find("[Second]"));
  EXPECT_EQ(std::string::npos, ini.find("[Broken]"));
  // The password in the file's last line never reaches the log.
  EXPECT_EQ(std::string::npos, log_.Text().find("Secret-Pw-9"));
  // A CR LF line end is no part of the driver name.
  kttest::WriteWholeFile(dir_.file("crlf.txt"), "Third NULL NULL NULL NULL " +
                                                    dir_.file("third.db") + " SQLite3\r\r\n");
  EXPECT_TRUE(CreateDSNsFromFile(dir_.file("crlf.txt").c_str()));
  EXPECT_NE(std::string::npos, kttest::ReadWholeFile(dir_.file("odbc.ini")).find("[Third]"));
  // A missing file answers false and logs its name.
  EXPECT_FALSE(CreateDSNsFromFile(dir_.file("absent.txt").c_str()));
  EXPECT_TRUE(log_.Has("[ERROR]", "Error opening File " + dir_.file("absent.txt") + " \n"));
  // A null driver or DSN name is refused with the same line, counted twice below.
  EXPECT_FALSE(CreateDSN("x", "d", "s", "u", "p", "db", nullptr));
  EXPECT_FALSE(CreateDSN(nullptr, "d", "s", "u", "p", "db", "SQLite3"));
  EXPECT_EQ(2u, log_.Count("[ERROR]", "DriverName or DSN name is NULL \n"));
}

}  // namespace
