// The tessel program run by scripts, as a user runs it: rows out in each form, changes saved and
// found by the next run in the store's code page, bad input answered with one line while the
// script goes on (or stops with --bail), unsaved changes named, the exit statuses, the root's own
// files used wherever the program starts, and the lock that keeps a second shell off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "shelltestsupport.h"

namespace {

using shelltest::ShellRoot;
using shelltest::ShellRun;

// Splits on newline only, so a trailing newline adds no empty entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Each test gets its own ShellRoot, so a fresh copy of the sample data and its own database; what
// one test saves is never seen by another.
class TesselScriptTest : public ::testing::Test {
 protected:
  ShellRoot root_;
};

TEST_F(TesselScriptTest, RowsComeOutAsCsvJsonAndTable) {
  // The root comes after all options; order NAME desc puts Lyon before Berlin.
  ShellRun run = root_.Run({"--csv", "-c", "select Sites order NAME desc", root_.root()});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ("SITE_ID,NAME,COUNTRY,CREATED_AT\r\n"
            "2,Lyon,FR,2024-02-15 08:30:00\r\n"
            "1,Berlin,DE,2024-01-01 00:00:00\r\n",
            run.out);

  // format json given as a command switches the form for the commands after it in the same run.
  run = root_.Run({"-c", "format json", "-c", "select Devices where HOST_NAME = 'lyo-srv-001'",
                   root_.root()});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("\"RAM_MB\": 32768,")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("\"IS_ACTIVE\": true,")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("\"NOTES\": \"Rack 4, slot 12\"")) << run.out;

  run = root_.Run({"-c", "select Devices order DEVICE_ID where OS_FAMILY = 'LINUX'",
                   root_.root()});
  ASSERT_EQ(0, run.status) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // Header, dash line, two device rows and the count line.
  ASSERT_EQ(5u, lines.size()) << run.out;
  EXPECT_EQ(" DEVICE_ID | SITE_ID | HOST_NAME   | OS_FAMILY | RAM_MB | ENROLLED_ON | IS_ACTIVE "
            "| NOTES          ",
            lines[0]);
  // lines[3] is the second data row; NOTES, the last column, is padded to its widest value with no
  // space after it.
  EXPECT_EQ("         3 |       2 | lyo-srv-001 | LINUX     |  32768 | 2024-01-01  | true      "
            "| Rack 4, slot 12",
            lines[3]);
  // lines[2], the first data row, holds a NULL somewhere, shown with the formatter's mark.
  EXPECT_NE(std::string::npos, lines[2].find("| \xE2\x88\x85")) << "NULL is shown distinctly";
  EXPECT_EQ("(2 rows)", lines[4]);
}

TEST_F(TesselScriptTest, ChangesAreSavedInTheStoresCodePageAndSeenByTheNextRun) {
  // The script comes on standard input with the root as the only argument; the name is inserted as
  // UTF-8.
  const std::string script =
      "insert Sites NAME=\"Z\xC3\xBCrich \xE2\x82\xAC\" COUNTRY=CH\n"
      "update Devices RAM_MB=65536 NOTES=\"moved\" where HOST_NAME = 'ber-ws-002'\n"
      "delete Devices where HOST_NAME = 'lyo-ws-002'\n"
      "save all\n";
  ShellRun run = root_.Run({root_.root()}, script);
  ASSERT_EQ(0, run.status) << run.err;
  // The save summary is written to standard error.
  EXPECT_NE(std::string::npos, run.err.find("saved ")) << "a summary line: " << run.err;

  // A second process reads back what the first saved, and the name comes out as UTF-8 again.
  run = root_.Run({"--json", "-c", "select Sites where COUNTRY = 'CH'", "-c",
                   "select Devices order DEVICE_ID", root_.root()});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("\"NAME\": \"Z\xC3\xBCrich \xE2\x82\xAC\"")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("\"RAM_MB\": 65536")) << run.out;
  EXPECT_EQ(std::string::npos, run.out.find("lyo-ws-002")) << run.out;
  // The database holds Windows-1252 bytes, never the UTF-8 ones.
  const std::string database = kttest::ReadWholeFile(root_.database());
  EXPECT_NE(std::string::npos, database.find("Z\xFCrich \x80"));
  EXPECT_EQ(std::string::npos, database.find("Z\xC3\xBCrich"));
}

TEST_F(TesselScriptTest, BadInputGivesOneLineEachAndTheScriptGoesOn) {
  // Fourteen commands: the first thirteen fail, each in its own way, and the last succeeds.
  const std::string script =
      "frobnicate\n"
      "select Nowhere\n"
      "select Deployments\n"
      "select Devices where NOPE = 1\n"
      "select Devices where RAM_MB >\n"
      "select Devices where RAM_MB = 'many'\n"
      "insert Devices HOST_NAME=x SITE_ID=1 RAM_MB=12abc\n"
      "insert Sites NAME=\"\xE2\x88\x85\"\n"
      "insert Sites NAME=\"unclosed\n"
      "update Devices DEVICE_ID=9 all\n"
      "fetch Nobody\n"
      "query 99\n"
      "help nothing\n"
      "select Sites order NAME\n";
  ShellRun run = root_.Run({root_.root()}, script);
  // Without --bail every command runs, but any failure makes the exit status 1.
  EXPECT_EQ(1, run.status);
  const std::vector<std::string> errors = Lines(run.err);
  ASSERT_EQ(13u, errors.size()) << run.err;
  // rfind from position 0 matches only at the start, so every line must begin with the program's
  // name.
  for (const std::string& line : errors) EXPECT_EQ(0u, line.rfind("tessel: ", 0)) << line;
  // A failure in a script read from standard input names the source and the line number.
  EXPECT_NE(std::string::npos, errors[0].find("standard input:1: unknown command \"frobnicate\""));
  EXPECT_NE(std::string::npos, errors[1].find("no table Nowhere"));
  // An unknown table and a known but unloaded one get different messages.
  EXPECT_NE(std::string::npos, errors[2].find("table Deployments is not loaded"));
  EXPECT_NE(std::string::npos, errors[3].find("table Devices has no column NOPE"));
  EXPECT_NE(std::string::npos, errors[4].find("does not parse"));
  EXPECT_NE(std::string::npos, errors[5].find("holds numbers"));
  EXPECT_NE(std::string::npos, errors[6].find("\"12abc\" is not a whole number"));
  EXPECT_NE(std::string::npos, errors[7].find("has no Windows-1252 byte"));
  EXPECT_NE(std::string::npos, errors[8].find("a double quote is not closed"));
  EXPECT_NE(std::string::npos, errors[9].find("DEVICE_ID is part of the key"));
  EXPECT_NE(std::string::npos, errors[10].find("no personality Nobody"));
  // The failing query 99 points at the log file in the root's logs folder.
  EXPECT_NE(std::string::npos, errors[11].find("see " + root_.root() + "/logs/tessel.log"));
  EXPECT_NE(std::string::npos, run.out.find("(2 rows)")) << "the last command ran";
}

TEST_F(TesselScriptTest, BailStopsAtTheFirstFailure) {
  // With --bail the first failing -c ends the run, so the third command never prints its columns.
  ShellRun run = root_.Run({"--bail", "-c", "select Sites", "-c", "frobnicate", "-c",
                            "select Devices", root_.root()});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.out.find("Berlin"));
  EXPECT_EQ(std::string::npos, run.out.find("HOST_NAME")) << "nothing after the failure";
  EXPECT_EQ(1u, Lines(run.err).size()) << run.err;
}

TEST_F(TesselScriptTest, UnsavedChangesEndAScriptWithTheirNames) {
  // An insert with no save ends the run with status 1, naming each changed table with its row
  // count.
  ShellRun run = root_.Run({"-c", "insert Sites NAME=Oslo COUNTRY=NO", root_.root()});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.err.find("tessel: unsaved changes were not saved: Sites (1 row)"))
      << run.err;
  // CSV prints the header even with no rows, so the header alone shows Oslo was never stored.
  run = root_.Run({"--csv", "-c", "select Sites where NAME = 'Oslo'", root_.root()});
  EXPECT_EQ("SITE_ID,NAME,COUNTRY,CREATED_AT\r\n", run.out);
}

TEST_F(TesselScriptTest, UsageAndStartFailuresExitWithTwo) {
  // Usage faults and start failures give status 2, distinct from the 1 of a failing command;
  // --frob needs no root.
  ShellRun run = root_.Run({"--frob"});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("tessel: unknown option \"--frob\""));
  // A directory that exists but has no data folder, given as the root.
  run = root_.Run({root_.file("home")});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("has no data folder")) << run.err;
  // Connection parameters naming a data source absent from odbc.ini keep the store from starting.
  kttest::WriteWholeFile(root_.root() + "/data/connparams.txt",
                         "tessel 1 NO_SUCH_DSN tessel NULL local main ODBC SQLITE NO\n");
  run = root_.Run({"-c", "tables", root_.root()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("tessel: the store could not start on " +
                                            root_.root() + "; see "))
      << run.err;

  // --help and --version need no root and exit 0.
  run = root_.Run({"--help"});
  EXPECT_EQ(0, run.status);
  for (const char* command : {"select TABLE", "insert TABLE", "fetch PERSONALITY", "query NUMBER",
                              "Quoting:", "Exit status"}) {
    EXPECT_NE(std::string::npos, run.out.find(command)) << command;
  }
  run = root_.Run({"--version"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(0u, run.out.rfind("tessel ", 0));
}

// From elsewhere/here, ../../root is the real root while ../data is a broken data folder, so
// success shows only the root's own files are read.
TEST_F(TesselScriptTest, TheRootsOwnFilesWinOverAnotherDotDotData) {
  // Started from a directory beside another data folder with a dictionary of nothing.
  std::filesystem::create_directories(root_.file("elsewhere/data"));
  std::filesystem::create_directories(root_.file("elsewhere/here"));
  kttest::WriteWholeFile(root_.file("elsewhere/data/datadictionary.txt"), "missing.xml\n");
  kttest::WriteWholeFile(root_.file("elsewhere/data/connparams.txt"), "garbage\n");
  ShellRun run = root_.Run({"--csv", "-c", "select Sites order SITE_ID", "../../root"}, "",
                           root_.file("elsewhere/here"));
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("1,Berlin,DE"));
}

// The shell works in the root's logs folder: ODBC configuration paths given relative to where it
// was started must still name the same files.
TEST_F(TesselScriptTest, RelativeOdbcConfigurationPathsKeepTheirMeaning) {
  // The run starts in the test's directory with ODBCSYSINI set to . and ODBCINI to odbc.ini, and
  // the root is given relatively too.
  ShellRun run = root_.RunWithRelativeOdbcPaths({"--csv", "-c", "select Sites order SITE_ID",
                                                 "root"});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("1,Berlin,DE"));
}

TEST_F(TesselScriptTest, ASecondShellOnTheRootIsWarnedOff) {
  // The first run must leave logs/tessel.lock behind, since open here passes no O_CREAT.
  ASSERT_EQ(0, root_.Run({"-c", "tables", root_.root()}).status);
  const int held = open((root_.root() + "/logs/tessel.lock").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // The test holds an exclusive non-blocking flock for the whole second run and releases it only
  // afterwards.
  ASSERT_EQ(0, flock(held, LOCK_EX | LOCK_NB));
  ShellRun run = root_.Run({"-c", "tables", root_.root()});
  close(held);
  // Finding the lock held counts as a start failure, hence status 2.
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("another tessel shell is using this root")) << run.err;
}

TEST_F(TesselScriptTest, StoredQueriesPersonalitiesAndTheLog) {
  // log level trace changes the level that log reports later in the same run.
  ShellRun run = root_.Run({"--csv", "-c", "query 3", "-c", "personalities", "-c",
                            "log level trace", "-c", "log", root_.root()});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("NAME,PRIORITY\r\nOffice,9\r\nBrowser,5\r\nAgent,1\r\n"))
      << run.out;
  // The list of tables holds a comma, so CSV quotes it.
  EXPECT_NE(std::string::npos, run.out.find("DeviceEstate,Devices,\"Deployments, DeploymentLogs\""))
      << run.out;
  // The log line shows the file path and the level by name with its number.
  EXPECT_NE(std::string::npos, run.out.find(root_.root() + "/logs/tessel.log,trace (4)"))
      << run.out;
}

TEST_F(TesselScriptTest, FetchTranslatesTheCriteriaForThePersonality) {
  // A deployment of device 1, so that the personality's tables have a row to join.
  const std::string script =
      "load Deployments\n"
      "insert Deployments DEVICE_ID=1 PACKAGE_ID=1 STATE=RUNNING PROGRESS=42.5 "
      "WINDOW_START=21:30:00 STARTED_AT=\"2024-05-01 10:00:00\"\n"
      "save Deployments\n";
  // Deployments is loaded before the insert, and save names only that table.
  ShellRun run = root_.Run({root_.root()}, script);
  ASSERT_EQ(0, run.status) << run.err;
  // The JSON form puts each table's rows under the table's name.
  run = root_.Run({"--json", "-c", "fetch PackageRollout where NAME = 'Agent' and STATE = 'RUNNING'",
                   root_.root()});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("\"Packages\": [")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("\"PROGRESS\": 42.5")) << run.out;
  // A text given for PRIORITY is refused with a message naming the column, and the run ends with
  // status 1.
  run = root_.Run({"-c", "fetch PackageRollout where PRIORITY = 'x'", root_.root()});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.err.find("column PRIORITY")) << run.err;
}

}  // namespace
