// The whole store end to end, as a host program uses it: tesselhost (tesselhost.cpp) runs in a
// process of its own on a copy of the sample data directory, against SQLite, PostgreSQL and
// MariaDB, and this program compares what it reports and what it logged. The first run starts on
// an empty database (tables made, batches reserved, default data saved, listed tables loaded),
// reads the sample personalities, saves, indexes, fetches, changes and reloads a data object,
// writes and runs stored queries, stops, and starts again on the same database; a second process
// runs every stored query.
//
// The engines come from scripts/engines.sh (start DIR, then source DIR/engines.env); a missing
// variable fails the test. KT_TEST_CHILD_WRAPPER, when set, is put before the host's command line
// (scripts/valgrind.sh names valgrind there, so the host is checked for leaks too).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbstatements.h"
#include "store/db/providerregistry.h"
#include "store/storetestsupport.h"

namespace {

namespace fs = std::filesystem;
using kttest::AsLogged;
using kttest::ReadWholeFile;
using kttest::WriteWholeFile;

struct EngineCase {
  const char* name;          // dialect
  const char* variable;      // the engines.env variable naming its data source
  const char* connTemplate;  // the sample template of connparams.txt, none for SQLite
  const char* storedQuery2;  // the SELECT text of stored query 2 in this dialect
};

void PrintTo(const EngineCase& engine, std::ostream* out) { *out << engine.name; }

// Tables of the sample dictionary and of the sample personalities, children first.
const char* const kTables[] = {
    "DeploymentLogs", "Deployments", "Devices_IDX", "Packages_IDX", "Devices",
    "Sites", "Packages", "SeqGenState", "QueryDetails", "QueryvsColumns",
    "ColumnDetails", "QueryvsTables", "TableDetails", "QueryvsJoins", "JoinDetails",
    "QueryvsGB", "GroupByDetails", "QueryvsSort", "SortDetails", "QueryvsCriteria",
    "BooleanExp", "RelationalExp"};

// The keys of one section of an odbc.ini file.
std::map<std::string, std::string> DataSourceSection(const std::string& path,
                                                     const std::string& name) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(ReadWholeFile(path));
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inside = line == "[" + name + "]";
      continue;
    }
    const size_t equals = line.find('=');
    if (inside && equals != std::string::npos) {
      keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return keys;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Quoted(const std::string& text) { return "'" + Replace(text, "'", "'\\''") + "'"; }

class TesselEndToEndTest : public ::testing::TestWithParam<EngineCase> {
 protected:
  void SetUp() override {
    const char* dsn = getenv(GetParam().variable);
    ASSERT_NE(nullptr, dsn) << GetParam().variable
                            << " is not set: run scripts/engines.sh start DIR and source "
                               "DIR/engines.env";
    ASSERT_NE(nullptr, getenv("ODBCINI")) << "ODBCINI is not set";
    ASSERT_NE(nullptr, getenv("ODBCSYSINI")) << "ODBCSYSINI is not set";
    fs::copy(KT_SAMPLE_DATA_DIR, root_.path() + "/data", fs::copy_options::recursive);
    // The host runs where "../data" does not exist, so only the root's data folder is read.
    fs::create_directories(root_.path() + "/run/here");
    if (GetParam().connTemplate == nullptr) {
      // The sample connparams.txt names TESSEL_SQLITE: a data source of this run's own file.
      const std::string driver = DataSourceSection(getenv("ODBCINI"), dsn)["Driver"];
      ASSERT_FALSE(driver.empty()) << "no Driver for " << dsn << " in " << getenv("ODBCINI");
      odbcIni_ = root_.file("odbc.ini");
      WriteWholeFile(odbcIni_, "[TESSEL_SQLITE]\nDriver=" + driver +
                                   "\nDatabase=" + root_.file("tessel.db") + "\nTimeout=30000\n");
    } else {
      odbcIni_ = getenv("ODBCINI");
      ASSERT_NO_FATAL_FAILURE(WriteConnParamsFromTemplate(dsn));
      ASSERT_NO_FATAL_FAILURE(DropSampleTables(dsn));
    }
  }

  // connparams.txt from the sample template, filled with this run's server of the data source.
  void WriteConnParamsFromTemplate(const char* dsn) {
    std::map<std::string, std::string> keys = DataSourceSection(getenv("ODBCINI"), dsn);
    ASSERT_FALSE(keys["Driver"].empty()) << "no section " << dsn << " in " << getenv("ODBCINI");
    const std::string host = keys.count("Servername") ? keys["Servername"] : keys["Server"];
    const std::string user = keys.count("Username") ? keys["Username"] : keys["User"];
    std::string text = ReadWholeFile(root_.path() + "/data/" + GetParam().connTemplate);
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"@DSN@", dsn},
                                                          {"@USER@", user},
                                                          {"@PASSWORD@", keys["Password"]},
                                                          {"@DRIVER@", keys["Driver"]},
                                                          {"@HOST@", host},
                                                          {"@PORT@", keys["Port"]},
                                                          {"@DATABASE@", keys["Database"]}}) {
      text = Replace(text, from, to);
    }
    ASSERT_EQ(std::string::npos, text.find('@')) << text;
    WriteWholeFile(root_.path() + "/data/connparams.txt", text);
  }

  // The shared server's database starts without any table of the sample.
  void DropSampleTables(const char* dsn) {
    storetest::CapturedLog log;
    ResetDBProvidersForTesting();
    ASSERT_TRUE(InitDBProvider());
    const std::string connect = std::string("DSN=") + dsn;
    ASSERT_TRUE(AddDataSource(CreateConnParamsEntry("s", 1, dsn, nullptr, nullptr, 0, "main", 1,
                                                    connect.c_str(), "ODBC", GetParam().name)));
    ASSERT_TRUE(EstablishDBConnections()) << log.Text();
    ConnectionHandle* handle = GetDBConnection("main");
    ASSERT_NE(nullptr, handle);
    const std::string cascade = std::string(GetParam().name) == "PGSQL" ? " CASCADE" : "";
    for (const char* table : kTables) {
      ExecuteUpdate(handle, (std::string("DROP TABLE IF EXISTS ") + table + cascade).c_str());
    }
    ReleaseDBConnection("main");
    ResetConnectionPoolForTesting();
    ResetConnParamsForTesting();
    ResetDBProvidersForTesting();
  }

  // Runs the host with its arguments in the working directory without "../data"; its "key
  // value" lines, and the exit status in *status.
  std::map<std::string, std::string> RunHost(const std::string& mode, int* status) {
    const char* wrapper = getenv("KT_TEST_CHILD_WRAPPER");
    const std::string output = root_.file(mode + ".out"), errors = root_.file(mode + ".err");
    const std::string command = "cd " + Quoted(root_.path() + "/run/here") +
                                " && ODBCINI=" + Quoted(odbcIni_) + " " +
                                (wrapper != nullptr ? std::string(wrapper) + " " : "") +
                                Quoted(KT_TESSEL_HOST) + " " + mode + " " +
                                Quoted(root_.path()) + " >" + Quoted(output) + " 2>" +
                                Quoted(errors);
    const int raw = std::system(command.c_str());
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    errors_ = ReadWholeFile(errors);
    std::map<std::string, std::string> report;
    std::istringstream lines(ReadWholeFile(output));
    std::string line;
    while (std::getline(lines, line)) {
      const size_t space = line.find(' ');
      report[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return report;
  }

  std::string Log() const { return ReadWholeFile(root_.path() + "/logs/tessel.log"); }
  size_t LogCount(const std::string& needle) const {
    const std::string text = Log();
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
      ++count;
    }
    return count;
  }

  kttest::TempDir root_;
  std::string odbcIni_;
  std::string errors_;
};

TEST_P(TesselEndToEndTest, AHostStartsUsesStopsAndRestartsTheStore) {
  int status = -1;
  std::map<std::string, std::string> report = RunHost("run", &status);
  ASSERT_EQ(0, status) << "the host failed or leaked:\n" << errors_;
  const std::map<std::string, std::string> expected = {
      // A new database: every table made, a batch per generator, the default data saved, the
      // listed tables loaded (the default rows joined them), the unknown one not.
      {"first.init", "1"},
      {"first.db.Sites", "2"}, {"first.db.Devices", "4"}, {"first.db.Packages", "3"},
      {"first.db.Deployments", "0"}, {"first.db.DeploymentLogs", "0"},
      {"first.db.SeqGenState", "4"}, {"first.db.QueryDetails", "3"},
      {"first.db.RelationalExp", "3"},
      {"first.memory.Sites", "2"}, {"first.memory.Devices", "4"}, {"first.memory.Packages", "3"},
      {"first.memory.Inventory", "-1"},
      // Personalities and the index table of the dominant Devices.
      {"first.personality.init", "1"},
      {"first.personality.personality-devices.xml", "1"},
      {"first.personality.personality-packages.xml", "1"},
      {"first.db.Devices_IDX", "0"},
      // A data object built, indexed, saved and fetched back every way, value for value.
      {"first.device.found", "1"}, {"first.package.found", "1"},
      {"first.do.insert", "1"}, {"first.do.save", "1"},
      {"first.do.indexed", "1"},
      {"first.db.Devices_IDX.entries", "2"},
      {"first.db.Packages_IDX.entries", "2"},
      {"first.fetch.unit.Deployments", "1"}, {"first.fetch.unit.DeploymentLogs", "1"},
      {"first.fetch.criteria.Deployments", "1"}, {"first.fetch.criteria.DeploymentLogs", "1"},
      {"first.fetch.deep.Deployments", "1"}, {"first.fetch.deep.DeploymentLogs", "1"},
      {"first.fetch.personality.devices", "4"},
      // Changed, saved, reloaded.
      {"first.do.change", "1"}, {"first.do.save.changed", "1"},
      {"first.reload.Deployments", "1"}, {"first.reload.state", "DONE"},
      // The stored queries' rows: devices per site, large Linux or Berlin devices, packages by
      // priority (highest first); an unknown query gives no text.
      {"first.stored.1.generate", "1"}, {"first.stored.1.rows", "Berlin|2;Lyon|2;"},
      {"first.stored.2.generate", "1"},
      {"first.stored.2.rows", "ber-ws-001|16384;lyo-srv-001|32768;"},
      {"first.stored.3.generate", "1"}, {"first.stored.3.rows", "Office|9;Browser|5;Agent|1;"},
      {"first.stored.99.generate", "0"},
      {"first.started.after", "0"},
      // The restart: nothing saved twice, the listed tables loaded again (Packages by its query),
      // the data object's rows kept, the index table found again.
      {"second.init", "1"},
      {"second.db.Sites", "2"}, {"second.db.Devices", "4"}, {"second.db.Packages", "3"},
      {"second.db.Deployments", "1"}, {"second.db.DeploymentLogs", "1"},
      {"second.db.SeqGenState", "4"}, {"second.db.QueryDetails", "3"},
      {"second.db.RelationalExp", "3"},
      {"second.memory.Sites", "2"}, {"second.memory.Devices", "4"},
      {"second.memory.Packages", "2"}, {"second.memory.Inventory", "-1"},
      {"second.personality.init", "1"},
      {"second.personality.personality-devices.xml", "1"},
      {"second.personality.personality-packages.xml", "1"},
      {"second.db.Devices_IDX", "2"},
  };
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(value, report[key]) << key << "\n" << errors_;
  }
  const std::string log = Log();
  EXPECT_EQ(2u, LogCount(AsLogged("[DEBUG] \nWelcome to Tessel.  You have successfully")));
  EXPECT_EQ(1u, LogCount(AsLogged("[ERROR] InitDBProvider failed. Already initialized.\n")));
  EXPECT_NE(std::string::npos,
            log.find(AsLogged(std::string("[DEBUG] Generated Select Query: ") +
                              GetParam().storedQuery2)))
      << log;
  EXPECT_EQ(std::string::npos, log.find("Cannot create table")) << log;
  EXPECT_EQ(std::string::npos, log.find("Cannot save default data")) << log;

  // A fresh process runs every stored query into a new log.
  report = RunHost("stored", &status);
  ASSERT_EQ(0, status) << "the host failed or leaked:\n" << errors_;
  EXPECT_EQ("1", report["stored.run"]) << Log();
  EXPECT_EQ("0", report["stored.started"]);
  EXPECT_EQ(0u, LogCount("Welcome to Tessel")) << "the log starts empty";
  EXPECT_EQ(3u, LogCount("[DEBUG] Generated Select Query: ")) << Log();
  for (const char* row : {"Lyon\t2\t", "lyo-srv-001\t32768\t", "Office\t9\t"}) {
    EXPECT_NE(std::string::npos, Log().find(row)) << row << "\n" << Log();
  }
}

// Stored query 2 as every dialect writes it: a criteria of three leaves under AND and OR.
const char kStoredQuery2[] =
    "select Devices.HOST_NAME,Devices.RAM_MB \nfrom Devices\nwhere RAM_MB >=  '8192'  AND "
                 "(OS_FAMILY =  'LINUX'  OR HOST_NAME LIKE  'ber%' )\n";

INSTANTIATE_TEST_SUITE_P(
    Engines, TesselEndToEndTest,
    ::testing::Values(
        EngineCase{"SQLITE", "KT_SQLITE_DSN", nullptr, kStoredQuery2},
        EngineCase{"PGSQL", "KT_PGSQL_DSN", "connparams.pgsql.txt.in", kStoredQuery2},
        EngineCase{"MYSQL", "KT_MYSQL_DSN", "connparams.mariadb.txt.in", kStoredQuery2}));

}  // namespace
