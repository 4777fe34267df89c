// Index tables of dominant tables: the walk of foreign-key chains to their roots (cycles and
// chains through tables with foreign keys of their own) and the statements a changed row sends,
// seen through the recording provider.
#include "store/persistence/indextable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/db/fakeprovider.h"
#include "store/db/sqltestsupport.h"
#include "store/persistence/personalities.h"

namespace {

using sqltest::Column;
using sqltest::DefineTable;
using sqltest::Row;

std::vector<std::string> Texts(const Vector& vector) {
  std::vector<std::string> texts;
  for (const VectorNode* node = vector.first; node != nullptr; node = node->next) {
    texts.push_back(node->element != nullptr ? static_cast<const char*>(node->element) : "<none>");
  }
  return texts;
}

// The estate: Deployments refer to Devices and Packages, DeploymentLogs to Deployments through a
// two-column key, Devices to Sites and (through PARENT_ID) to themselves; Users have a text key.
void DefineEstate() {
  ASSERT_TRUE(DefineTable("Sites", {{"SITE_ID", VEL_SQL_BIGINT}, {"NAME", VEL_SQL_VARCHAR, 40}},
                          {"SITE_ID"}));
  ASSERT_TRUE(DefineTable("Devices",
                          {{"DEVICE_ID", VEL_SQL_BIGINT},
                           {"SITE_ID", VEL_SQL_BIGINT},
                           {"PARENT_ID", VEL_SQL_BIGINT}},
                          {"DEVICE_ID"},
                          {{"SITE_ID", "SITE_ID", "Sites"},
                           {"PARENT_ID", "DEVICE_ID", "Devices"}}));
  ASSERT_TRUE(DefineTable("Packages", {{"PACKAGE_ID", VEL_SQL_INT}}, {"PACKAGE_ID"}));
  ASSERT_TRUE(DefineTable("Deployments",
                          {{"STATE", VEL_SQL_VARCHAR, 10},
                           {"DEVICE_ID", VEL_SQL_BIGINT},
                           {"PACKAGE_ID", VEL_SQL_INT}},
                          {"DEVICE_ID", "PACKAGE_ID"},
                          {{"DEVICE_ID", "DEVICE_ID", "Devices"},
                           {"PACKAGE_ID", "PACKAGE_ID", "Packages"}}));
  ASSERT_TRUE(DefineTable("DeploymentLogs",
                          {{"LOG_ID", VEL_SQL_BIGINT},
                           {"PACKAGE_ID", VEL_SQL_INT},
                           {"DEVICE_ID", VEL_SQL_BIGINT}},
                          {"LOG_ID"},
                          {{"DEVICE_ID", "DEVICE_ID", "Deployments"},
                           {"PACKAGE_ID", "PACKAGE_ID", "Deployments"}}));
  ASSERT_TRUE(DefineTable("Users", {{"USER_NAME", VEL_SQL_VARCHAR, 40}}, {"USER_NAME"}));
  ASSERT_TRUE(DefineTable("Sessions",
                          {{"SESSION_ID", VEL_SQL_INT}, {"USER_NAME", VEL_SQL_VARCHAR, 40}},
                          {"SESSION_ID"}, {{"USER_NAME", "USER_NAME", "Users"}}));
}

class IndexTableTest : public dbtest::FakeProviderTest {
 protected:
  void SetUp() override {
    FakeProviderTest::SetUp();
    DefineEstate();
    ASSERT_EQ(1, InitPersonality());
  }
  void TearDown() override {
    FreeVector(&roots_);
    FreeVector(&columns_);
    FreeVector(&keys_);
    DeInitPersonality();
    FakeProviderTest::TearDown();
  }

  void Roots(const char* table, const char* column) {
    FreeVector(&roots_);
    FreeVector(&columns_);
    FreeVector(&keys_);
    FindRootTableWithKeys(table, column, &roots_, &columns_, &keys_);
  }
  std::vector<std::string> KeyColumns() const {
    std::vector<std::string> locals;
    for (const VectorNode* node = keys_.first; node != nullptr; node = node->next) {
      const ForeignKeyDefn* key = static_cast<const ForeignKeyDefn*>(node->element);
      locals.push_back(key != nullptr ? key->localColumn : "<none>");
    }
    return locals;
  }
  static void Dominant(const char* table) {
    ASSERT_TRUE(AddPersonalityDefn(CreatePersonalityDefn(table, table, nullptr)));
  }
  // Opens the pool of one fake data source.
  static void OpenPool() {
    AddSource("main");
    ASSERT_TRUE(EstablishDBConnections());
  }

  Vector roots_ = {};
  Vector columns_ = {};
  Vector keys_ = {};
};

TEST_F(IndexTableTest, ChainsEndAtTablesThatDoNotGoOnFromTheirColumn) {
  // Devices refers to Sites, yet a chain arriving by DEVICE_ID ends at Devices.
  Roots("Deployments", nullptr);
  EXPECT_EQ((std::vector<std::string>{"Devices", "Packages"}), Texts(roots_));
  EXPECT_EQ((std::vector<std::string>{"DEVICE_ID", "PACKAGE_ID"}), Texts(columns_));
  EXPECT_EQ((std::vector<std::string>{"DEVICE_ID", "PACKAGE_ID"}), KeyColumns());
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside FindRootTable @@@\n"));

  // Two hops, each root paired with the key of DeploymentLogs its chain started with.
  Roots("DeploymentLogs", nullptr);
  EXPECT_EQ((std::vector<std::string>{"Devices", "Packages"}), Texts(roots_));
  EXPECT_EQ((std::vector<std::string>{"DEVICE_ID", "PACKAGE_ID"}), KeyColumns());

  // Every foreign key of Devices: to Sites, and to itself by a column it does not go on from.
  Roots("Devices", nullptr);
  EXPECT_EQ((std::vector<std::string>{"Sites", "Devices"}), Texts(roots_));
  EXPECT_EQ((std::vector<std::string>{"SITE_ID", "DEVICE_ID"}), Texts(columns_));

  // Only the foreign keys of the given column are followed.
  Roots("Devices", "SITE_ID");
  EXPECT_EQ((std::vector<std::string>{"Sites"}), Texts(roots_));
  Roots("Devices", "DEVICE_ID");
  EXPECT_EQ((std::vector<std::string>{"Devices"}), Texts(roots_));
  EXPECT_EQ((std::vector<std::string>{"<none>"}), KeyColumns()) << "the table itself";

  // A table without foreign keys is its own root.
  Roots("Sites", nullptr);
  EXPECT_EQ((std::vector<std::string>{"Sites"}), Texts(roots_));
  EXPECT_EQ((std::vector<std::string>{"<none>"}), Texts(columns_));
}

TEST_F(IndexTableTest, ACycleOfForeignKeysEnds) {
  // A.B_ID -> B.ID -> A.B_ID loops; A.C_ID -> C ends.
  ASSERT_TRUE(DefineTable("A", {{"B_ID", VEL_SQL_INT}, {"C_ID", VEL_SQL_INT}}, {},
                          {{"B_ID", "ID", "B"}, {"C_ID", "ID", "C"}}));
  ASSERT_TRUE(DefineTable("B", {{"ID", VEL_SQL_INT}}, {"ID"}, {{"ID", "B_ID", "A"}}));
  ASSERT_TRUE(DefineTable("C", {{"ID", VEL_SQL_INT}}, {"ID"}));
  Roots("A", nullptr);
  EXPECT_EQ((std::vector<std::string>{"C"}), Texts(roots_));
  EXPECT_EQ((std::vector<std::string>{"C_ID"}), KeyColumns());
  Roots("B", nullptr);
  EXPECT_TRUE(Texts(roots_).empty()) << "B's only chain loops";
}

TEST_F(IndexTableTest, UnknownTablesAreReported) {
  Roots("Nowhere", nullptr);
  EXPECT_TRUE(Texts(roots_).empty());
  EXPECT_TRUE(log_.Has("[ERROR]", "No table definition found for Nowhere\n"));
  ASSERT_TRUE(DefineTable("Orphan", {{"X", VEL_SQL_INT}}, {}, {{"X", "ID", "Gone"}}));
  Roots("Orphan", nullptr);
  EXPECT_TRUE(Texts(roots_).empty());
  EXPECT_TRUE(log_.Has("[ERROR]", "No table definition found for Gone\n"));
}

TEST_F(IndexTableTest, GetColIndexMatchesExactly) {
  const TableDefn* deployments = GetTableDefnByName("Deployments");
  EXPECT_EQ(0, GetColIndex("STATE", "Deployments", deployments));
  EXPECT_EQ(2, GetColIndex("PACKAGE_ID", "Deployments", deployments));
  EXPECT_EQ(1, GetColIndex("DEVICE_ID", "Deployments", nullptr)) << "found by the table's name";
  EXPECT_EQ(-1, GetColIndex("device_id", "Deployments", deployments));
  EXPECT_EQ(-1, GetColIndex("NOPE", "Deployments", deployments));
  EXPECT_EQ(-1, GetColIndex(nullptr, "Deployments", deployments));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside GetColIndex @@@\n"));
}

// A Deployments row of the given state: device 5000000000 (beyond 32 bits), package 7.
void DeploymentRow(Row* row, uint8_t flags, bool withPackage = true) {
  row->Text(0, "done", VEL_SQL_VARCHAR).Number<int64_t>(1, 5000000000LL);
  if (withPackage) row->Number<int32_t>(2, 7);
  row->get()->flags = flags;
}

TEST_F(IndexTableTest, NewRowAddsOneEntryPerDominantRootWithItsOwnKey) {
  OpenPool();
  Dominant("Devices");
  Dominant("Packages");
  for (uint8_t state : {uint8_t{ROW_NEW}, uint8_t{ROW_NEW | ROW_UPDATED}}) {
    fake_.statements.clear();
    Row row(3);
    DeploymentRow(&row, state);
    EXPECT_EQ(1, AddEntryToIndexTable("Deployments", row.get()));
    EXPECT_EQ((std::vector<std::string>{
                  "INSERT INTO Devices_IDX VALUES (5000000000, 'Deployments')",
                  "INSERT INTO Packages_IDX VALUES (7, 'Deployments')"}),
              fake_.statements)
        << "state " << int(state);
  }
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside AddEntryToIndexTable @@@\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "Insert Query for Packages_IDX: INSERT INTO Packages_IDX VALUES "
                                  "(7, 'Deployments')\n"));
}

TEST_F(IndexTableTest, OnlyDominantRootsAreIndexed) {
  OpenPool();
  Dominant("Packages");
  Row row(3);
  DeploymentRow(&row, ROW_NEW);
  EXPECT_EQ(1, AddEntryToIndexTable("Deployments", row.get()));
  // The package's own key, never the device's that sits first in the row's foreign keys.
  EXPECT_EQ((std::vector<std::string>{"INSERT INTO Packages_IDX VALUES (7, 'Deployments')"}),
            fake_.statements);
}

TEST_F(IndexTableTest, DeletedRowRemovesItsEntries) {
  OpenPool();
  Dominant("Devices");
  Row row(3);
  DeploymentRow(&row, ROW_IN_DATABASE | ROW_DELETED);
  EXPECT_EQ(1, AddEntryToIndexTable("Deployments", row.get()));
  EXPECT_EQ((std::vector<std::string>{"DELETE FROM Devices_IDX WHERE DEVICE_ID = 5000000000"}),
            fake_.statements);
}

TEST_F(IndexTableTest, OtherStatesAndAbsentKeysSendNothing) {
  OpenPool();
  Dominant("Devices");
  Dominant("Packages");
  for (uint8_t state : {0, 1, 4, 5, 8, 12}) {
    Row row(3);
    DeploymentRow(&row, state);
    EXPECT_EQ(1, AddEntryToIndexTable("Deployments", row.get())) << int(state);
  }
  EXPECT_TRUE(fake_.statements.empty());
  Row row(3);
  DeploymentRow(&row, ROW_NEW, false);
  EXPECT_EQ(1, AddEntryToIndexTable("Deployments", row.get()));
  EXPECT_EQ((std::vector<std::string>{
                "INSERT INTO Devices_IDX VALUES (5000000000, 'Deployments')"}),
            fake_.statements)
      << "the absent package key gives no entry";
}

TEST_F(IndexTableTest, TableWithoutReferencesNeedsNoEntry) {
  OpenPool();
  Dominant("Sites");
  Row row(2);
  row.Number<int64_t>(0, 1).get()->flags = ROW_NEW;
  EXPECT_EQ(1, AddEntryToIndexTable("Sites", row.get()));
  EXPECT_TRUE(log_.Has("[TRACE]", "No References.\n"));
  EXPECT_TRUE(fake_.statements.empty());
  EXPECT_EQ(0, AddEntryToIndexTable("Nowhere", row.get()));
  EXPECT_EQ(0, AddEntryToIndexTable("Sites", nullptr));
}

TEST_F(IndexTableTest, RootsReachedByAnotherColumnOrWithAWiderKeyAreNotIndexed) {
  OpenPool();
  // ByName reaches Sites by NAME, which is not its key, so it carries no key value of Sites; a
  // table whose key has two columns is never indexed.
  ASSERT_TRUE(DefineTable("Pairs", {{"A", VEL_SQL_INT}, {"B", VEL_SQL_INT}}, {"A", "B"}));
  ASSERT_TRUE(DefineTable("ByName", {{"NAME", VEL_SQL_VARCHAR, 40}, {"PAIR_A", VEL_SQL_INT}},
                          {}, {{"NAME", "NAME", "Sites"}, {"PAIR_A", "A", "Pairs"}}));
  Dominant("Sites");
  Dominant("Pairs");
  Row row(2);
  row.Text(0, "Berlin", VEL_SQL_VARCHAR).Number<int32_t>(1, 3).get()->flags = ROW_NEW;
  EXPECT_EQ(1, AddEntryToIndexTable("ByName", row.get()));
  EXPECT_TRUE(fake_.statements.empty()) << fake_.statements.front();
}

TEST_F(IndexTableTest, TextKeysGoThroughTheLiteralWriter) {
  OpenPool();
  Dominant("Users");
  Row row(2);
  row.Number<int32_t>(0, 1).Text(1, "o'brien\\", VEL_SQL_VARCHAR).get()->flags = ROW_NEW;
  EXPECT_EQ(1, AddEntryToIndexTable("Sessions", row.get()));
  ASSERT_EQ(1u, fake_.statements.size());
  // MYSQL, the store's dialect here, reads the backslash as an escape.
  EXPECT_EQ("INSERT INTO Users_IDX VALUES ('o''brien\\\\', 'Sessions')", fake_.statements[0]);
}

TEST_F(IndexTableTest, FailingStatementIsReported) {
  OpenPool();
  ASSERT_TRUE(DefineTable("FAILHOSTS", {{"HOST_ID", VEL_SQL_INT}}, {"HOST_ID"}));
  ASSERT_TRUE(DefineTable("Probes", {{"HOST_ID", VEL_SQL_INT}}, {},
                          {{"HOST_ID", "HOST_ID", "FAILHOSTS"}}));
  Dominant("FAILHOSTS");
  Row row(1);
  row.Number<int32_t>(0, 4).get()->flags = ROW_NEW;
  EXPECT_EQ(0, AddEntryToIndexTable("Probes", row.get()));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot Add Entry Into Index Table\n"));
  EXPECT_EQ((std::vector<std::string>{"INSERT INTO FAILHOSTS_IDX VALUES (4, 'Probes')"}),
            fake_.statements);
}

// With several data sources there is no "only connection": each entry goes over the connection
// the data source map gives the dominant table, in that connection's dialect.
TEST_F(IndexTableTest, EntriesGoOverTheDominantTablesMappedConnection) {
  AddSource("inventory", "PGSQL");
  AddSource("rollouts", "MYSQL");
  ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry("Devices", "inventory")));
  ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry("Users", "inventory")));
  ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry("Deployments", "rollouts")));
  ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry("Sessions", "rollouts")));
  SetDSNMapValid(1, 0);
  ASSERT_TRUE(EstablishDBConnections());
  Dominant("Devices");
  Dominant("Users");
  Row row(3);
  DeploymentRow(&row, ROW_NEW);
  EXPECT_EQ(1, AddEntryToIndexTable("Deployments", row.get())) << log_.Text();
  Row session(2);
  session.Number<int32_t>(0, 1).Text(1, "o'brien\\", VEL_SQL_VARCHAR).get()->flags = ROW_NEW;
  EXPECT_EQ(1, AddEntryToIndexTable("Sessions", session.get())) << log_.Text();
  EXPECT_EQ((std::vector<std::string>{
                "INSERT INTO Devices_IDX VALUES (5000000000, 'Deployments')",
                "INSERT INTO Users_IDX VALUES ('o''brien\\', 'Sessions')"}),
            fake_.statements)
      << "PGSQL keeps the backslash as it is";
  EXPECT_EQ((std::vector<std::string>{"inventory", "inventory"}), fake_.connections);
  // A dominant table the map does not know has no connection for its index table.
  Dominant("Packages");
  fake_.statements.clear();
  EXPECT_EQ(0, AddEntryToIndexTable("Deployments", row.get()));
  EXPECT_TRUE(log_.Has("[ERROR]", "No DataSourceMap Entry for Table name Packages \n"));
}

TEST_F(IndexTableTest, NoConnectionIsAFailure) {
  Dominant("Devices");
  Row row(3);
  DeploymentRow(&row, ROW_NEW);
  EXPECT_EQ(0, AddEntryToIndexTable("Deployments", row.get()));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot Add Entry Into Index Table\n"));
}

}  // namespace
