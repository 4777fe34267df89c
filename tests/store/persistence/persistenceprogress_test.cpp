// The progress-and-cancel callback of loading and saving, on a copy of the sample data directory
// over SQLite: what the callback is told, and that stopping leaves no half-loaded table and no
// half-saved row.
#include "store/persistence/persistenceprogress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "store/base/tesselroot.h"
#include "store/db/connectionpool.h"
#include "store/db/dbresultset.h"
#include "store/db/dbstatements.h"
#include "store/db/sqliteodbcdriver.h"
#include "store/persistence/tableload.h"
#include "store/persistence/tablesave.h"
#include "store/persistence/tesselstartup.h"
#include "store/storetestsupport.h"
#include "store/tables/tabledata.h"
#include "store/values/storedintegers.h"

namespace {

namespace fs = std::filesystem;
using kttest::ReadWholeFile;
using kttest::WriteWholeFile;

// One callback invocation, copied out of the PersistenceProgress it was given so that whole runs
// can be compared afterwards.
struct Call {
  uint8_t operation;
  std::string table;
  int32_t done;
  int32_t total;
  bool finished;
  // The defaulted equality lets EXPECT_EQ compare vectors of calls field by field.
  bool operator==(const Call&) const = default;
};

// gtest calls PrintTo to show a Call in failure messages, as "<operation number>:Devices:2/4" with
// " finished" added to the last one.
void PrintTo(const Call& call, std::ostream* out) {
  *out << int(call.operation) << ":" << call.table << ":" << call.done << "/" << call.total
       << (call.finished ? " finished" : "");
}

// Records every call and answers stop from the stopAtCall-th call (counted from 1) on; never
// for a negative one.
struct Recorder {
  std::vector<Call> calls;
  int stopAtCall = -1;
};

// The call is recorded before the stop check, so the stopping call is recorded too. With
// stopAtCall 2, the first call leaves size 1, which is below 2, and continues. The second leaves
// size 2 and returns false, which stops the work.
bool Record(const PersistenceProgress* progress, void* context) {
  Recorder* recorder = static_cast<Recorder*>(context);
  recorder->calls.push_back({progress->operation, progress->tableName, progress->rowsDone,
                             progress->rowsTotal, progress->finished != 0});
  return recorder->stopAtCall < 0 ||
         static_cast<int>(recorder->calls.size()) < recorder->stopAtCall;
}

// Each test works on its own copy of the sample data under a temporary root, with logging set up
// before InitTessel.
class PersistenceProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlitetest::DriverDirectory();
    previous_ = fs::current_path();
    fs::copy(KT_SAMPLE_DATA_DIR, root_.path() + "/data", fs::copy_options::recursive);
    fs::create_directories(root_.path() + "/run/here");
    // The working directory moves into the copy and is restored from previous_ in TearDown.
    fs::current_path(root_.path() + "/run/here");
    // Any tessel.db file is removed from the sample data source directory before InitTessel runs.
    fs::remove(sqlitetest::SampleDataSourceDirectory().file("tessel.db"));
    ResetTesselRootForTesting();
    SetLogDefaults();
    // The log goes to root/logs/tessel.log, which Log() reads back for the stop messages.
    ConfigureLog("tessel.log", (root_.path() + "/logs").c_str(), 3);
    ASSERT_TRUE(InitTessel(root_.path().c_str()));
  }
  void TearDown() override {
    // The callback is cleared first, so nothing DeInitTessel runs can reach the recorder.
    SetPersistenceProgressCallback(nullptr, nullptr);
    DeInitTessel();
    ResetTesselRootForTesting();
    fs::current_path(previous_);
  }

  std::string Log() const { return ReadWholeFile(root_.path() + "/logs/tessel.log"); }

  // Returns -1 when the table is not in memory at all, which tells "no table" apart from an empty
  // one.
  static int32_t RowsInMemory(const char* table) {
    const TableData* loaded = GetTableDataByName(table);
    if (loaded == nullptr) return -1;
    int32_t rows = 0;
    for (const RowObject* row = loaded->firstRow; row != nullptr; row = row->next) ++rows;
    return rows;
  }
  // The flags must match exactly, not as a mask, so a ROW_IN_DATABASE | ROW_UPDATED row does not
  // count under ROW_IN_DATABASE alone. The table must already be loaded.
  static int32_t RowsWithFlags(const char* table, uint8_t flags) {
    int32_t rows = 0;
    for (const RowObject* row = GetTableDataByName(table)->firstRow; row != nullptr;
         row = row->next) {
      if (row->flags == flags) ++rows;
    }
    return rows;
  }
  // Reads the first column of the first row on the "main" connection and gives -1 if there is no
  // row or no value. Integer columns are decoded by their width, and anything else is parsed from
  // its text.
  static int64_t CountInDatabase(const std::string& sql) {
    ConnectionHandle* handle = GetDBConnection("main");
    DBResultSet* result = ExecuteQuery(handle, sql.c_str());
    ReleaseDBConnection("main");
    int64_t count = -1;
    if (result != nullptr && NextResultRow(result) != nullptr &&
        result->cursor->values->data != nullptr) {
      // A nonzero delivered type wins over the declared column type.
      const uint8_t type = result->columns[0].deliveredType != 0 ? result->columns[0].deliveredType
                                                                 : result->columns[0].type;
      const ResultValue* value = result->cursor->values;
      count = IsIntegerType(type)
                  ? LoadStoredSigned(value->data, IntegerTypeWidth(type))
                  : std::stoll(std::string(static_cast<const char*>(value->data), value->length));
    }
    FreeResultSet(result);
    return count;
  }
  // Gives every device the same new NOTES text, in memory only.
  static void ChangeEveryDevice(const char* version) {
    for (RowObject* row = GetTableDataByName("Devices")->firstRow; row != nullptr;
         row = row->next) {
      // An ASSERT in this void helper ends only the helper, not the calling test.
      ASSERT_TRUE(UpdateRowObject("Devices", row, "NOTES", version,
                                  static_cast<int32_t>(strlen(version))));
    }
  }

  kttest::TempDir root_;
  fs::path previous_;
  Recorder recorder_;
};

// The sample has four devices, so there are five calls. The first reports 0 of 4 before any row,
// and the last reports 4 of 4 with finished set.
TEST_F(PersistenceProgressTest, ALoadTellsTheStartEveryRowAndTheEnd) {
  // Unloading first makes LoadTable read the table again, with the callback watching.
  ASSERT_TRUE(UnLoadTable("Devices"));
  SetPersistenceProgressCallback(Record, &recorder_);
  ASSERT_TRUE(LoadTable("Devices")) << Log();
  const std::vector<Call> expected = {{PERSISTENCE_LOADING, "Devices", 0, 4, false},
                                      {PERSISTENCE_LOADING, "Devices", 1, 4, false},
                                      {PERSISTENCE_LOADING, "Devices", 2, 4, false},
                                      {PERSISTENCE_LOADING, "Devices", 3, 4, false},
                                      {PERSISTENCE_LOADING, "Devices", 4, 4, true}};
  EXPECT_EQ(expected, recorder_.calls);
  EXPECT_EQ(4, RowsInMemory("Devices"));
}

TEST_F(PersistenceProgressTest, ALoadStoppedAtAnyBoundaryLeavesNoTable) {
  // Stopped before the first row, between rows, and before the last row.
  for (int stopAt : {1, 2, 4}) {
    // Call k reports k-1 rows done. So stopAt 1 stops before any row, 2 after one row, and 4 after
    // three rows.
    SCOPED_TRACE(stopAt);
    ASSERT_TRUE(UnLoadTable("Devices"));
    // The recorder is reset each round, so the count of calls belongs to that round only.
    recorder_ = Recorder{};
    recorder_.stopAtCall = stopAt;
    SetPersistenceProgressCallback(Record, &recorder_);
    EXPECT_FALSE(LoadTable("Devices"));
    EXPECT_EQ(-1, RowsInMemory("Devices")) << "no partly loaded table stays";
    EXPECT_EQ(static_cast<size_t>(stopAt), recorder_.calls.size()) << "no call after stop";
    SetPersistenceProgressCallback(nullptr, nullptr);
    // With the callback cleared, the same table loads in full, so a stopped load leaves nothing
    // behind that blocks a later one.
    ASSERT_TRUE(LoadTable("Devices")) << "a later load runs whole";
    EXPECT_EQ(4, RowsInMemory("Devices"));
  }
  // This message comes from the stopAt 2 round, whose second call reported 1 of 4 rows.
  EXPECT_NE(std::string::npos, Log().find("Loading Devices was stopped after 1 of 4 rows"));
}

// Loading by query keeps the same rule: when stopped, the table is gone from memory.
TEST_F(PersistenceProgressTest, ALoadByQueryStoppedLeavesNoTable) {
  ASSERT_TRUE(UnLoadTable("Packages"));
  recorder_.stopAtCall = 2;
  SetPersistenceProgressCallback(Record, &recorder_);
  EXPECT_FALSE(LoadTableByQuery("Packages", "select * from Packages"));
  EXPECT_EQ(-1, RowsInMemory("Packages"));
}

// All four devices are changed. Stopping at call 2, which reports 1 of 4, lets exactly one row
// reach the database.
TEST_F(PersistenceProgressTest, ASaveStoppedBetweenRowsKeepsTheRestChanged) {
  ChangeEveryDevice("stopped-save");
  recorder_.stopAtCall = 2;   // the first row is written, the second is not
  SetPersistenceProgressCallback(Record, &recorder_);
  EXPECT_FALSE(SaveTable("Devices"));
  const std::vector<Call> expected = {{PERSISTENCE_SAVING, "Devices", 0, 4, false},
                                      {PERSISTENCE_SAVING, "Devices", 1, 4, false}};
  EXPECT_EQ(expected, recorder_.calls);
  EXPECT_EQ(1, CountInDatabase("select count(*) from Devices where NOTES = 'stopped-save'"));
  // The written row drops ROW_UPDATED, while the other three keep it.
  EXPECT_EQ(1, RowsWithFlags("Devices", ROW_IN_DATABASE));
  EXPECT_EQ(3, RowsWithFlags("Devices", ROW_IN_DATABASE | ROW_UPDATED))
      << "the rows not written keep their state";
  EXPECT_NE(std::string::npos,
            Log().find("Saving table Devices was stopped after 1 of 4 changed rows"));

  // The next save writes the rest, and is told so.
  recorder_ = Recorder{};
  SetPersistenceProgressCallback(Record, &recorder_);
  // Only the three rows still changed are counted, so the last call reports 3 of 3, finished.
  EXPECT_TRUE(SaveTable("Devices")) << Log();
  EXPECT_EQ(4, CountInDatabase("select count(*) from Devices where NOTES = 'stopped-save'"));
  ASSERT_FALSE(recorder_.calls.empty());
  EXPECT_EQ((Call{PERSISTENCE_SAVING, "Devices", 3, 3, true}), recorder_.calls.back());
}

// Stopping at the very first call of SaveAllTables writes no device row, and all four keep their
// changed state.
TEST_F(PersistenceProgressTest, SaveAllStoppedAtATableBoundaryWritesNothingAfter) {
  ChangeEveryDevice("never-saved");
  recorder_.stopAtCall = 1;
  SetPersistenceProgressCallback(Record, &recorder_);
  EXPECT_FALSE(SaveAllTables());
  EXPECT_EQ(0, CountInDatabase("select count(*) from Devices where NOTES = 'never-saved'"));
  EXPECT_EQ(4, RowsWithFlags("Devices", ROW_IN_DATABASE | ROW_UPDATED));
}

}  // namespace
