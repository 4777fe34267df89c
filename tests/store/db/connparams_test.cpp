// Connection parameters and the data source map: file reading, lookups and the dialect settings.
#include "store/db/connparams.h"

#include <gtest/gtest.h>

#include <string>

#include "store/storetestsupport.h"
#include "store/base/tesselroot.h"

namespace {

// The loaders fill global state (gv_dataSourceVector, gv_dataSourceMap and the root), and the
// tests read it directly. TearDown clears all of it, so each test starts with no sources, no map
// entries and no root.
class ConnParamsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetConnParamsForTesting();
    ResetTesselRootForTesting();
  }
  // Writes the content into a file in this test's scratch directory and returns the full path,
  // ready to hand to a loader.
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = dir_.file(name);
    kttest::WriteWholeFile(path, content);
    return path;
  }

  // Collects log output so tests can check for a level and message with log_.Has.
  storetest::CapturedLog log_;
  kttest::TempDir dir_;
};

// An eleven-word line fills the fields in order: spareText, spareNumber, dataSourceName, userName,
// password, an unchecked sixth word, connectionName, providerName, dialectName and the yes/no
// word. The word NULL gives a null password. NO leaves useConnectString at 0 and connectString
// null. The loader returns 1 after reading the file.
TEST_F(ConnParamsTest, LineGivesEveryField) {
  ASSERT_EQ(1, LoadConnParamsEntryFromFile(
                   Write("c.txt", "srv 1433 MyDsn admin NULL db main ODBC MYSQL NO\n").c_str()));
  ConnParamsEntry* entry = FindDataSource("main");
  ASSERT_NE(nullptr, entry);
  EXPECT_STREQ("srv", entry->spareText);
  EXPECT_EQ(1433, entry->spareNumber);
  EXPECT_STREQ("MyDsn", entry->dataSourceName);
  EXPECT_STREQ("admin", entry->userName);
  EXPECT_EQ(nullptr, entry->password);
  EXPECT_STREQ("ODBC", entry->providerName);
  EXPECT_STREQ("MYSQL", entry->dialectName);
  EXPECT_EQ(0, entry->useConnectString);
  EXPECT_EQ(nullptr, entry->connectString);
  EXPECT_EQ(0, entry->spareValue);
}

// The yes/no word is matched without case. After yes, the rest of the line past one blank becomes
// the connect string, keeping inner blanks but not the CR LF. YES with nothing after it gives an
// empty string. After No, extra words are ignored. The number 70000 keeps its low 16 bits: 70000 -
// 65536 = 4464. The first line read supplies the default connection name.
TEST_F(ConnParamsTest, ConnectStringIsTheRestOfTheLineWithoutItsBlank) {
  const std::string text =
      "a 70000 D u secret x first ODBC SQLITE yes DRIVER={SQLite3};Database=/tmp/x y.db\r\n"
      "a 2 D u pw x second ODBC PGSQL YES\n"
      "a 3 D u pw x third ODBC FIREBIRD No ignored rest\n";
  ASSERT_EQ(1, LoadConnParamsEntryFromFile(Write("c.txt", text).c_str()));
  ConnParamsEntry* first = FindDataSource("first");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(1, first->useConnectString);
  EXPECT_STREQ("DRIVER={SQLite3};Database=/tmp/x y.db", first->connectString);
  EXPECT_STREQ("secret", first->password);
  EXPECT_EQ(static_cast<int16_t>(70000 & 0xFFFF), first->spareNumber);
  ConnParamsEntry* second = FindDataSource("second");
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(1, second->useConnectString);
  EXPECT_STREQ("", second->connectString);
  ConnParamsEntry* third = FindDataSource("third");
  ASSERT_NE(nullptr, third);
  EXPECT_EQ(0, third->useConnectString);
  EXPECT_EQ(nullptr, third->connectString);
  EXPECT_EQ(3, gv_dataSourceVector.count);
  EXPECT_STREQ("first", GetDefaultConnectionName());
}

// A line with nine words, a number word that is not a number, and a blank line each add nothing. A
// 5000-byte connection name is stored and found whole. The count of 1 shows that only the huge
// line was added.
TEST_F(ConnParamsTest, IncompleteAndMalformedLinesAddNothing) {
  const std::string huge(5000, 'w');
  const std::string text = "a 1 D u p x short ODBC MYSQL\n"          // nine words
                           "a notanumber D u p x bad ODBC MYSQL NO\n"
                           "\n"
                           "a 2 D u p x " + huge + " ODBC MYSQL NO\n"  // long words are kept whole
                           "a 3 D u p x last ODBC MYSQL";              // nine words at the end
  ASSERT_EQ(1, LoadConnParamsEntryFromFile(Write("c.txt", text).c_str()));
  EXPECT_EQ(1, gv_dataSourceVector.count);
  EXPECT_NE(nullptr, FindDataSource(huge.c_str()));
  EXPECT_EQ(nullptr, FindDataSource("short"));
  EXPECT_EQ(nullptr, FindDataSource("last"));
}

// The number word is an optional sign and digits within 64 bits, kept as its low 16 bits; the
// line's end may hold any run of CR and LF.
TEST_F(ConnParamsTest, NumberWordsAndLineEnds) {
  // Worked values: 65541 - 65536 = 5. 2^63-1 has all low 16 bits set, giving -1 as int16_t. -2^63
  // has low bits 0. 2^63 and -2^63-1 fall outside 64 bits, so their lines are rejected, as are a
  // sign alone, a double sign and a trailing letter.
  struct Case {
    const char* number;
    const char* lineEnd;
    bool added;
    int16_t spareNumber;
  } cases[] = {
      {"-1", "\n", true, -1},
      {"+5", "\n", true, 5},
      {"65541", "\n", true, 5},
      {"9223372036854775807", "\n", true, -1},
      {"-9223372036854775808", "\n", true, 0},
      {"9223372036854775808", "\n", false, 0},
      {"-9223372036854775809", "\n", false, 0},
      {"5x", "\n", false, 0},
      {"+", "\n", false, 0},
      {"--5", "\n", false, 0},
      {"7", "\r\r\n", true, 7},
      {"7", "\r\n\r\n", true, 7},
  };
  // Each case rewrites the same file and frees all sources at the end, so the lookup of "last"
  // sees only this case's line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const std::string text =
        std::string("a ") + c.number + " D u p x last ODBC MYSQL YES DSN=x" + c.lineEnd;
    ASSERT_EQ(1, LoadConnParamsEntryFromFile(Write("c.txt", text).c_str()));
    ConnParamsEntry* entry = FindDataSource("last");
    ASSERT_EQ(c.added, entry != nullptr);
    if (entry != nullptr) {
      EXPECT_EQ(c.spareNumber, entry->spareNumber);
      EXPECT_STREQ("DSN=x", entry->connectString);
    }
    FreeAllDataSources();
  }
}

// A zero byte anywhere in a line, whether in the name, the number or the connect string, drops the
// whole line. It is never taken as the end of a shorter word. Only "first" survives, so the count
// is 1.
TEST_F(ConnParamsTest, ZeroBytesAreNeverCutIntoShorterNames) {
  using namespace std::string_literals;
  const std::string text = "a 1 D u p x first ODBC MYSQL NO\n"
                           "a 2 D u p x sec\0ond ODBC MYSQL NO\n"s  // would be "sec"
                           "a 3\0 D u p x third ODBC MYSQL NO\n"s   // the number would pass
                           "a 4 D u p x fourth ODBC MYSQL YES DSN=x\0;UID=y\n"s
                           "a 5 D u p x \0 ODBC MYSQL NO\n"s;        // an empty name
  ASSERT_EQ(1, LoadConnParamsEntryFromFile(Write("c.txt", text).c_str()));
  EXPECT_EQ(1, gv_dataSourceVector.count);
  EXPECT_NE(nullptr, FindDataSource("first"));
  EXPECT_EQ(nullptr, FindDataSource("sec"));
  EXPECT_EQ(nullptr, FindDataSource("third"));
  EXPECT_EQ(nullptr, FindDataSource("fourth"));
  EXPECT_EQ(nullptr, FindDataSource(""));

  // In the map file, a pair with a zero byte in either word is dropped, as is a lone zero byte.
  // That leaves Orders→main and Last→other. Lookups by table name ignore case, so "orders" finds
  // "Orders".
  ASSERT_TRUE(LoadDataSourceMapEntryFromFile(
      Write("m.txt", "Orders main\nCust\0omers main\nAudit rep\0orts\n\0 x\nLast other\n"s)
          .c_str()));
  ASSERT_EQ(2, gv_dataSourceMap.count);
  EXPECT_NE(nullptr, GetDataSourceMapEntry("orders"));
  EXPECT_EQ(nullptr, GetDataSourceMapEntry("cust"));
  EXPECT_EQ(nullptr, GetDataSourceMapEntry("audit"));
  EXPECT_EQ(nullptr, GetDataSourceMapEntry(""));
  DataSourceMapEntry* last = GetDataSourceMapEntry("last");
  ASSERT_NE(nullptr, last);
  EXPECT_STREQ("other", last->connectionName);  // the pairs after a skipped one keep their order
}

// A final line without CR or LF is ignored, even with a trailing blank or a full connect string.
// With \n or \r\n it is added, so the count is 1 plus `added`.
TEST_F(ConnParamsTest, LastLineCountsOnlyWithItsLineEnd) {
  struct Case {
    const char* lastLine;
    int added;
  } cases[] = {
      {"a 2 D u p x last ODBC MYSQL NO", 0},
      {"a 2 D u p x last ODBC MYSQL YES DRIVER={SQLite3};Database=x.db", 0},
      {"a 2 D u p x last ODBC MYSQL NO ", 0},
      {"a 2 D u p x last ODBC MYSQL NO\n", 1},
      {"a 2 D u p x last ODBC MYSQL YES DRIVER={SQLite3};Database=x.db\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastLine);
    const std::string text = std::string("a 1 D u p x first ODBC MYSQL NO\n") + c.lastLine;
    ASSERT_EQ(1, LoadConnParamsEntryFromFile(Write("c.txt", text).c_str()));
    EXPECT_NE(nullptr, FindDataSource("first"));
    EXPECT_EQ(c.added == 1, FindDataSource("last") != nullptr);
    EXPECT_EQ(1 + c.added, gv_dataSourceVector.count);
    FreeAllDataSources();
  }
}

// Connection names match exactly: "main" misses "Main", and a null name finds nothing. The map
// file pairs words across line breaks, so "Customers" pairs with "Other" on the next line and the
// odd "extra" is dropped. Deleting a map entry ignores case and reports false the second time.
// Deleting the only source leaves no default connection name.
TEST_F(ConnParamsTest, ConnectionNamesCompareExactlyTableNamesWithoutCase) {
  ASSERT_EQ(1, LoadConnParamsEntryFromFile(
                   Write("c.txt", "a 1 D u p x Main ODBC MYSQL NO\n").c_str()));
  EXPECT_EQ(nullptr, FindDataSource("main"));
  EXPECT_NE(nullptr, FindDataSource("Main"));
  EXPECT_EQ(nullptr, FindDataSource(nullptr));
  ASSERT_TRUE(LoadDataSourceMapEntryFromFile(
      Write("m.txt", "Orders Main\nCustomers\nOther extra").c_str()));
  DataSourceMapEntry* orders = GetDataSourceMapEntry("ORDERS");
  ASSERT_NE(nullptr, orders);
  EXPECT_STREQ("Main", orders->connectionName);
  DataSourceMapEntry* customers = GetDataSourceMapEntry("customers");
  ASSERT_NE(nullptr, customers);
  EXPECT_STREQ("Other", customers->connectionName);  // line breaks do not matter
  EXPECT_EQ(2, gv_dataSourceMap.count);               // the odd last word is no pair
  EXPECT_TRUE(DeleteDataSourceMapEntry("orders"));
  EXPECT_EQ(nullptr, GetDataSourceMapEntry("Orders"));
  EXPECT_FALSE(DeleteDataSourceMapEntry("Orders"));
  EXPECT_TRUE(DeleteDataSource("Main"));
  EXPECT_FALSE(DeleteDataSource("Main"));
  EXPECT_EQ(nullptr, GetDefaultConnectionName());
}

// With a root set, a missing path makes the parameter loader log and try root/data/connparams.txt.
// Only when that also fails does it return 0 and log the error. The map loader likewise returns
// false with its own error.
TEST_F(ConnParamsTest, MissingFilesAreReportedAfterTheRootFallback) {
  SetTesselRoot(dir_.path().c_str());
  EXPECT_EQ(0, LoadConnParamsEntryFromFile(dir_.file("absent.txt").c_str()));
  const std::string fallback = dir_.path() + "/data/connparams.txt";
  EXPECT_TRUE(log_.Has("[DEBUG]", "Opening " + fallback + "\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot open Connection Parameters File.\n"));
  EXPECT_FALSE(LoadDataSourceMapEntryFromFile(dir_.file("absent.txt").c_str()));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot open DataSourceMap Entry File.\n"));
}

// Without a root there is no second place: an empty root would make it the filesystem's own
// "/data", where a container may have mounted anything.
TEST_F(ConnParamsTest, WithoutARootOnlyTheGivenPathIsTried) {
  // Clears the root that earlier state might have left, so no fallback path exists.
  ResetTesselRootForTesting();
  EXPECT_EQ(0, LoadConnParamsEntryFromFile(dir_.file("absent.txt").c_str()));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot open Connection Parameters File.\n"));
  EXPECT_FALSE(LoadDataSourceMapEntryFromFile(dir_.file("absent.txt").c_str()));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot open DataSourceMap Entry File.\n"));
  // No "Opening" line in the log shows that no second path was tried.
  EXPECT_EQ(std::string::npos, log_.Text().find("Opening")) << log_.Text();
  EXPECT_EQ(0, gv_dataSourceVector.count);
}

// Each loader reads its file under root/data when the given path is missing. For the map, a null
// path also reaches the fallback file dsn_table_map.txt, and the table "T" is then found as "t".
TEST_F(ConnParamsTest, RootFallbackIsRead) {
  kttest::TempDir root;
  std::string dataDir = root.path() + "/data";
  // The loaders read only the data directory under the root, so it must exist before the files are
  // written.
  ASSERT_EQ(0, system(("mkdir -p '" + dataDir + "'").c_str()));
  kttest::WriteWholeFile(dataDir + "/connparams.txt", "a 1 D u p x fromRoot ODBC MYSQL NO\n");
  kttest::WriteWholeFile(dataDir + "/dsn_table_map.txt", "T fromRoot\n");
  SetTesselRoot(root.path().c_str());
  EXPECT_EQ(1, LoadConnParamsEntryFromFile(dir_.file("absent.txt").c_str()));
  EXPECT_TRUE(LoadDataSourceMapEntryFromFile(nullptr));
  EXPECT_NE(nullptr, FindDataSource("fromRoot"));
  EXPECT_NE(nullptr, GetDataSourceMapEntry("t"));
}

}  // namespace
