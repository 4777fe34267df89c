// Personality files against the recording provider: the element walk, the personalities and
// constituents read, the index tables created (and those that exist already), the key texts of
// dominant rows, the SELECT that fetches a personality, and files that are malformed or
// incomplete.
#include "store/persistence/personalityfile.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/mempool.h"
#include "store/db/fakeprovider.h"
#include "store/db/sqltestsupport.h"
#include "store/persistence/dataobject.h"
#include "store/persistence/personalities.h"
#include "store/persistence/personalitydataobjects.h"
#include "store/persistence/personalityfileinternal.h"
#include "store/tables/xmltabledata.h"

namespace {

using sqltest::DefineTable;

// Machines and their disks and jobs; Jobs reach Machines through a two-column key of Disks.
void DefineMachines() {
  // Machines has a BIGINT key. Disks declares DISK_NO first but keys on (MACHINE_ID, DISK_NO).
  // Jobs reaches Machines only through its two-column foreign key into Disks. Owners has a
  // two-column text key, Days a DATE key, and Loose no key at all.
  ASSERT_TRUE(DefineTable("Machines",
                          {{"MACHINE_ID", VEL_SQL_BIGINT}, {"NAME", VEL_SQL_VARCHAR, 40}},
                          {"MACHINE_ID"}));
  ASSERT_TRUE(DefineTable("Disks",
                          {{"DISK_NO", VEL_SQL_INT}, {"MACHINE_ID", VEL_SQL_BIGINT}},
                          {"MACHINE_ID", "DISK_NO"}, {{"MACHINE_ID", "MACHINE_ID", "Machines"}}));
  ASSERT_TRUE(DefineTable("Jobs",
                          {{"JOB_ID", VEL_SQL_INT}, {"DISK_NO", VEL_SQL_INT},
                           {"MACHINE_ID", VEL_SQL_BIGINT}},
                          {"JOB_ID"},
                          {{"DISK_NO", "DISK_NO", "Disks"},
                           {"MACHINE_ID", "MACHINE_ID", "Disks"}}));
  ASSERT_TRUE(DefineTable("Owners", {{"OWNER", VEL_SQL_VARCHAR, 30}, {"CODE", VEL_SQL_CHAR, 4}},
                          {"OWNER", "CODE"}));
  ASSERT_TRUE(DefineTable("Days", {{"DAY", VEL_SQL_DATE}}, {"DAY"}));
  ASSERT_TRUE(DefineTable("Loose", {{"X", VEL_SQL_INT}}));
}

// Copies the array up to its terminating nullptr and frees it. A nullptr array gives an empty
// vector.
std::vector<std::string> Names(char** texts) {
  std::vector<std::string> names;
  for (char** text = texts; text != nullptr && *text != nullptr; ++text) names.push_back(*text);
  FreeTextArray(texts);
  return names;
}

struct ConstituentView {
  std::string table;
  int32_t index;
  int mandatory;
  std::string fk;
  bool operator==(const ConstituentView&) const = default;
};

void PrintTo(const ConstituentView& c, std::ostream* out) {
  *out << "{" << c.table << ", " << c.index << ", " << c.mandatory << ", " << c.fk << "}";
}

// Walks the constituents in stored order and checks that each holds the very dominantTable pointer
// of its personality. An unknown personality gives an empty vector.
std::vector<ConstituentView> Constituents(const char* personalityName) {
  std::vector<ConstituentView> views;
  const PersonalityDefn* personality = GetPersonalityDefn(personalityName);
  if (personality == nullptr) return views;
  for (const VectorNode* node = personality->constituentTables->first; node != nullptr;
       node = node->next) {
    const auto* c = static_cast<const ConstituentTableDefn*>(node->element);
    EXPECT_EQ(personality->dominantTable, c->dominantTable) << "shared with the personality";
    views.push_back({c->tableName, c->tableIndex, c->mandatory,
                     c->fkConstraintId != nullptr ? c->fkConstraintId : "<none>"});
  }
  return views;
}

// Runs against the recording fake provider, so tests can compare the exact SQL sent. TearDown
// undoes SetUp in reverse, and the pool goes last.
class PersonalityFileTest : public dbtest::FakeProviderTest {
 protected:
  void SetUp() override {
    FakeProviderTest::SetUp();
    ASSERT_EQ(1, InitializeMemPool());
    DefineMachines();
    ASSERT_EQ(1, InitPersonality());
    InitSQLGenerators();
  }
  void TearDown() override {
    DeInitPersonality();
    FakeProviderTest::TearDown();
    DeInitializeMemPool();
  }
  // One data source "main" and its connections. Tests that never reach the database, or that set
  // up several sources themselves, leave this out.
  static void OpenPool() {
    AddSource("main");
    ASSERT_TRUE(EstablishDBConnections());
  }
  // Writes the document into a file and reads it.
  int Read(const std::string& xml) {
    // Every Read overwrites the same file, so the parser's messages always name the same path,
    // which BadFilesFailWithAMessage checks.
    const std::string path = dir_.file("personality.xml");
    kttest::WriteWholeFile(path, xml);
    return CreatePersonalityFromXMLFile(path.c_str());
  }

  kttest::TempDir dir_;
};

TEST_F(PersonalityFileTest, TwoPersonalitiesWithTwoConstituentsEachInDocumentOrder) {
  OpenPool();
  // Element and attribute names are matched whatever their case. mandatory is 0 only for "FALSE"
  // here; absent, "true" and "no" all give 1. The index "-3" is kept as read.
  EXPECT_EQ(1, Read(R"(<?xml version="1.0"?>
<Personalities>
  <!-- machines first -->
  <PersonalityConfiguration personalityname="Fleet" description="every machine"
                            dominanttableid="Machines">
    <ConstituentTable tableindex="1" tableid="Disks" fkconstraint_id="fk_disk" mandatory="FALSE"/>
    <ConstituentTable TableIndex="2" TABLEID="Jobs" FKConstraint_ID="fk_job"/>
  </PersonalityConfiguration>
  <personalityconfiguration PersonalityName="Owners" dominanttableid="Owners">
    <constituenttable tableid="Machines" tableindex="7" mandatory="true"/>
    <ConstituentTable mandatory="no" tableid="Disks" tableindex="-3"/>
  </personalityconfiguration>
</Personalities>)"));
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
  // Names come in document order, and the dominant tables are listed by personality.
  EXPECT_EQ((std::vector<std::string>{"Fleet", "Owners"}), Names(GetPersonalityNames()));
  EXPECT_EQ((std::vector<std::string>{"Machines", "Owners"}), Names(GetDominantTables()));
  EXPECT_EQ((std::vector<ConstituentView>{{"Disks", 1, 0, "fk_disk"}, {"Jobs", 2, 1, "fk_job"}}),
            Constituents("Fleet"));
  EXPECT_EQ((std::vector<ConstituentView>{{"Machines", 7, 1, "<none>"},
                                          {"Disks", -3, 1, "<none>"}}),
            Constituents("Owners"));
  EXPECT_EQ("every machine", std::string(GetPersonalityDefn("Fleet")->description));
  // An absent description stays nullptr rather than becoming an empty text.
  EXPECT_EQ(nullptr, GetPersonalityDefn("Owners")->description);
  EXPECT_TRUE(fake_.statements.empty()) << "no DominantTableConfig, no index table";
}

TEST_F(PersonalityFileTest, ElementsAreWalkedDepthFirstBelowTheRoot) {
  const std::string xml =
      "<root a='1'><One x='1'><Two/>text<!--c--><Three y='2'><Four/></Three></One>"
      "<Five/></root>";
  xmlDocPtr document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                     XML_PARSE_NONET);
  ASSERT_NE(nullptr, document);
  Vector* elements = CreateVector();
  // Starting at the root's children leaves the root out. Elements are listed depth first, each
  // before its children, and text and comment nodes are skipped.
  EXPECT_TRUE(TraverseNodes(document, xmlDocGetRootElement(document)->children, elements));
  std::vector<std::string> names;
  for (VectorNode* node = elements->first; node != nullptr; node = node->next) {
    auto* info = static_cast<XMLElementInfo*>(node->element);
    names.push_back(info->name);
    FreeXMLElementInfo(info);
  }
  EXPECT_EQ((std::vector<std::string>{"One", "Two", "Three", "Four", "Five"}), names);
  FreeVector(elements);
  // FreeVector releases the nodes, and the vector struct from CreateVector is freed on its own.
  free(elements);
  xmlFreeDoc(document);
}

TEST_F(PersonalityFileTest, TheDominantTableIsNoConstituentOfItsOwnPersonality) {
  OpenPool();
  // The dominant table is recognized in any case: "MACHINES" with index 1 is left out like
  // "Machines". The Jobs entry's fkconstraint_id and mandatory come after tableindex="0" and are
  // not read.
  EXPECT_EQ(1, Read(R"(<P>
  <PersonalityConfiguration personalityname="Fleet" dominanttableid="Machines"/>
  <ConstituentTable tableindex="0" tableid="Machines"/>
  <ConstituentTable tableindex="1" tableid="MACHINES" fkconstraint_id="self"/>
  <ConstituentTable tableindex="2" tableid="Disks" fkconstraint_id="fk_disk"/>
  <ConstituentTable tableid="Jobs" tableindex="0" fkconstraint_id="not read" mandatory="false"/>
  <Other/>
  <ConstituentTable tableindex="4" tableid="Loose"/>
</P>)"));
  // The index "0" ends the element: before its tableid the entry stands for the dominant table
  // and is left out; after it the entry keeps what was read. A ConstituentTable after another
  // element belongs to no personality.
  EXPECT_EQ((std::vector<ConstituentView>{{"Disks", 2, 1, "fk_disk"}, {"Jobs", 0, 1, "<none>"}}),
            Constituents("Fleet"));
  // GetConstituentTables gives the same names in the same order.
  EXPECT_EQ((std::vector<std::string>{"Disks", "Jobs"}), Names(GetConstituentTables("Fleet")));
}

TEST_F(PersonalityFileTest, IndexTableIsCreatedOnlyWhenAskedFor) {
  OpenPool();
  // Only an isindexed value of true, in any case, creates a table. Owners gets its table from the
  // third element after the second declined. nonindexlimit does not change the statement.
  EXPECT_EQ(1, Read(R"(<P>
  <DominantTableConfig DOMINANTTABLEID="Machines" isindexed="TRUE" nonindexlimit="10"/>
  <DominantTableConfig DOMINANTTABLEID="Owners" isindexed="false"/>
  <DominantTableConfig isindexed="true" dominanttableid="Owners"/>
</P>)"));
  // MYSQL, the store's dialect here: the key columns with their own column types, each followed
  // by ", " and then the space of the statement's shape.
  EXPECT_EQ((std::vector<std::string>{
                "CREATE TABLE Machines_IDX(MACHINE_ID bigint,  TABLENAME VARCHAR(40))",
                "CREATE TABLE Owners_IDX(OWNER varchar(30), CODE varchar(4),  TABLENAME "
                "VARCHAR(40))"}),
            fake_.statements);
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@@ CreateIndexTable @@@@\n"));
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(PersonalityFileTest, AnIndexTableThatExistsKeepsTheReadGoing) {
  OpenPool();
  // The fake refuses a statement holding FAIL, yet answers the probe that selects from the
  // table: the table exists. LOCKED fails the probe too: a real failure, and the read says so,
  // but the next index table is still made.
  ASSERT_TRUE(DefineTable("FAILHosts", {{"HOST_ID", VEL_SQL_INT}}, {"HOST_ID"}));
  ASSERT_TRUE(DefineTable("LOCKEDHosts", {{"HOST_ID", VEL_SQL_INT}}, {"HOST_ID"}));
  // FAILHosts' CREATE is refused, and the probe SELECT ... WHERE 1 = 0 succeeds. The table
  // therefore counts as existing, is logged at INFO, and the read goes on to Machines and returns
  // 1.
  EXPECT_EQ(1, Read(R"(<P>
  <DominantTableConfig DOMINANTTABLEID="FAILHosts" isindexed="true"/>
  <DominantTableConfig DOMINANTTABLEID="Machines" isindexed="true"/>
  <PersonalityConfiguration personalityname="Hosts" dominanttableid="FAILHosts"/>
</P>)"));
  EXPECT_EQ((std::vector<std::string>{
                "CREATE TABLE FAILHosts_IDX(HOST_ID int,  TABLENAME VARCHAR(40))",
                "SELECT TABLENAME FROM FAILHosts_IDX WHERE 1 = 0",
                "CREATE TABLE Machines_IDX(MACHINE_ID bigint,  TABLENAME VARCHAR(40))"}),
            fake_.statements);
  EXPECT_TRUE(log_.Has("[INFO]", "Index table FAILHosts_IDX exists already\n"));
  EXPECT_NE(nullptr, GetPersonalityDefn("Hosts"));

  fake_.statements.clear();
  // The LOCKEDHosts failure makes the whole read return 0. Machines_IDX is still created and the
  // personality is still registered.
  EXPECT_EQ(0, Read(R"(<P>
  <DominantTableConfig DOMINANTTABLEID="LOCKEDHosts" isindexed="true"/>
  <DominantTableConfig DOMINANTTABLEID="Machines" isindexed="true"/>
  <PersonalityConfiguration personalityname="Locked" dominanttableid="LOCKEDHosts"/>
</P>)"));
  ASSERT_EQ(2u, fake_.statements.size()) << "a locked database is not probed";
  EXPECT_EQ("CREATE TABLE Machines_IDX(MACHINE_ID bigint,  TABLENAME VARCHAR(40))",
            fake_.statements.back());
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot create Index Table for LOCKEDHosts\n"));
  EXPECT_NE(nullptr, GetPersonalityDefn("Locked")) << "the personality is still read";
}

TEST_F(PersonalityFileTest, KeysAnIndexTableCannotHoldAreRefused) {
  OpenPool();
  // Each refusal is logged and nothing is sent: a DATE key, a table without key, an undefined
  // table, and a config without any table id. Any one of them makes the read return 0.
  EXPECT_EQ(0, Read(R"(<P>
  <DominantTableConfig DOMINANTTABLEID="Days" isindexed="true"/>
  <DominantTableConfig DOMINANTTABLEID="Loose" isindexed="true"/>
  <DominantTableConfig DOMINANTTABLEID="Nowhere" isindexed="true"/>
  <DominantTableConfig isindexed="true"/>
</P>)"));
  EXPECT_TRUE(fake_.statements.empty());
  EXPECT_TRUE(log_.Has("[ERROR]", "Key column DAY of table Days has a type an index table cannot "
                                  "hold\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot create Index Table for Days\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "No constraints for table Loose\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "No table definition found for Nowhere.\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot get PKColumnInfo.  TableName is NULL\n"));
}

// With several data sources the index table goes to the dominant table's own connection, in its
// dialect.
TEST_F(PersonalityFileTest, IndexTableGoesOverTheDominantTablesConnection) {
  // Machines is mapped to "second", so its index table must be created over that source.
  // fake_.connections records which connection carried the statement.
  AddSource("first", "MYSQL");
  AddSource("second", "PGSQL");
  ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry("Machines", "second")));
  SetDSNMapValid(1, 0);
  ASSERT_TRUE(EstablishDBConnections());
  EXPECT_EQ(1, Read("<P><DominantTableConfig DOMINANTTABLEID='Machines' isindexed='true'/></P>"));
  EXPECT_EQ((std::vector<std::string>{
                "CREATE TABLE Machines_IDX(MACHINE_ID bigint,  TABLENAME VARCHAR(40))"}),
            fake_.statements);
  EXPECT_EQ((std::vector<std::string>{"second"}), fake_.connections);
  // A dominant table the map does not know cannot have its index table.
  EXPECT_EQ(0, Read("<P><DominantTableConfig DOMINANTTABLEID='Owners' isindexed='true'/></P>"));
  // Owners has no map entry, so no statement is sent and the count stays at the earlier one.
  EXPECT_EQ(1u, fake_.statements.size());
}

TEST_F(PersonalityFileTest, ADatabaseThatRefusesEverythingFailsTheRead) {
  ASSERT_TRUE(DefineTable("LOSECONNHosts", {{"HOST_ID", VEL_SQL_INT}}, {"HOST_ID"}));
  OpenPool();
  // LOSECONN makes the fake drop the connection. No probe follows the failed CREATE, since a lost
  // connection cannot show that the table exists, and the read returns 0.
  EXPECT_EQ(0, Read("<P><DominantTableConfig DOMINANTTABLEID='LOSECONNHosts' "
                    "isindexed='true'/></P>"));
  EXPECT_EQ(1u, fake_.statements.size()) << "a lost connection is no table that exists";
  // Without any connection.
  CloseAllDBConnections();
  ResetConnectionPoolForTesting();
  // The reset pool gets the test clock back before the read tries to connect with no source
  // configured.
  SetDBConnectionClockForTesting([] { return dbtest::gv_now; });
  EXPECT_EQ(0, Read("<P><DominantTableConfig DOMINANTTABLEID='Machines' isindexed='true'/></P>"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot create Index Table for Machines\n"));
}

TEST_F(PersonalityFileTest, BadFilesFailWithAMessage) {
  const std::string missing = dir_.file("missing.xml");
  // A missing file and a nullptr path both return 0; only the first logs a parse error.
  EXPECT_EQ(0, CreatePersonalityFromXMLFile(missing.c_str()));
  EXPECT_TRUE(log_.Has("[ERROR]", "Could not parse file " + missing + "\n"));
  EXPECT_EQ(0, CreatePersonalityFromXMLFile(nullptr));
  struct Case {
    const char* xml;
    int result;
  };
  // An empty document, an unclosed element and a mismatched close tag fail. An empty root or plain
  // text reads as a success. Skipping an incomplete personality still makes the read return 0,
  // even though the good one after it is registered.
  const Case cases[] = {
      {"", 0},
      {"<P><PersonalityConfiguration personalityname='A' dominanttableid='Machines'>", 0},
      {"<P></Q>", 0},
      {"<P/>", 1},
      {"<P>just text</P>", 1},
      // Incomplete personalities are skipped with their constituents; the next is read.
      {"<P><PersonalityConfiguration dominanttableid='Machines'/>"
       "<ConstituentTable tableid='Disks'/>"
       "<PersonalityConfiguration personalityname='NoDominant'/>"
       "<PersonalityConfiguration personalityname='Good' dominanttableid='Machines'/></P>",
       0},
      // A constituent without any table name is left out.
      {"<P><PersonalityConfiguration personalityname='Bare' dominanttableid='Machines'/>"
       "<ConstituentTable tableindex='3'/></P>",
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, Read(c.xml)) << c.xml;
  }
  // libxml2's own error report is passed to the log at ERROR level, with file path and line.
  EXPECT_NE(std::string::npos, log_.Text().find("[ERROR] " + dir_.file("personality.xml") + ":1: "))
      << "the parser's own report goes to the log";
  // The registry keeps personalities across reads. Of all the cases above only Good and Bare were
  // registered, in the order they were read, and neither has constituents.
  EXPECT_EQ((std::vector<std::string>{"Good", "Bare"}), Names(GetPersonalityNames()));
  EXPECT_TRUE(Constituents("Bare").empty());
  EXPECT_TRUE(Constituents("Good").empty());
}

TEST_F(PersonalityFileTest, EntitiesAreNeitherLoadedNorSubstituted) {
  const std::string secret = dir_.file("secret.txt");
  kttest::WriteWholeFile(secret, "TOPSECRET");
  // The document declares an external entity that names the marker file, plus nested internal
  // entities that expand to a run of a's. The personality name must contain neither the file's
  // text nor the expansion. The read's result is not checked.
  const std::string xml = "<!DOCTYPE P [<!ENTITY leak SYSTEM \"file://" + secret +
                          "\"><!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>"
                          "<P><PersonalityConfiguration personalityname=\"&leak;&b;\" "
                          "dominanttableid=\"Machines\"/></P>";
  Read(xml);
  char** names = GetPersonalityNames();
  ASSERT_NE(nullptr, names);
  // The reader may register no name at all. Only a name that was registered is searched.
  if (names[0] != nullptr) {
    EXPECT_EQ(std::string::npos, std::string(names[0]).find("TOPSECRET"));
    EXPECT_EQ(std::string::npos, std::string(names[0]).find("aaaaaaaaaa"));
  }
  FreeTextArray(names);
}

TEST_F(PersonalityFileTest, KeyTextsAreWrittenByTheLiteralWriterAtTheirWidth) {
  OpenPool();
  DataObject* holder = CreateDataObject();
  ASSERT_NE(nullptr, holder);
  int64_t machine = 5000000000LL;
  const char name[] = "it's";
  // CreateRowUnit takes a value pointer and a byte length per column. MACHINE_ID comes as 8 bytes
  // and NAME as 4, with no terminating zero.
  void* values[] = {&machine, const_cast<char*>(name)};
  int32_t lengths[] = {8, 4};
  RowUnit* unit = CreateRowUnit("Machines", values, lengths, holder->pool);
  // The column count is set by hand for the two values given.
  unit->columnCount = 2;
  // The key text is malloc'd, so the unique_ptr frees it with free.
  std::unique_ptr<char, decltype(&free)> text(ConstructPKValueString("Machines", unit), &free);
  ASSERT_NE(nullptr, text);
  // The BIGINT key is written from all 8 bytes, 5000000000 with no cut to 32 bits, and the text
  // ends in a space.
  EXPECT_EQ("MACHINE_ID = 5000000000 ", std::string(text.get()));

  char owner[] = "o'brien\\";
  char code[] = "AB";
  void* ownerValues[] = {owner, code};
  int32_t ownerLengths[] = {8, 2};
  RowUnit* ownerUnit = CreateRowUnit("Owners", ownerValues, ownerLengths, holder->pool);
  ownerUnit->columnCount = 2;
  text.reset(ConstructPKValueString("Owners", ownerUnit));
  ASSERT_NE(nullptr, text);
  // The quote and the backslash are both doubled, the key columns are joined by AND, and CHAR(4)
  // CODE is written at its 2-byte length with no padding.
  EXPECT_EQ("OWNER = 'o''brien\\\\' AND CODE = 'AB' ", std::string(text.get()));

  // A key value that is absent, too short for its type, or of a type no index holds.
  ownerValues[1] = nullptr;
  EXPECT_EQ(nullptr, ConstructPKValueString("Owners", ownerUnit));
  EXPECT_TRUE(log_.Has("[ERROR]", "No primary keys in dominant table Owners\n"));
  // A length of 4 stands for a MACHINE_ID too short for the 8 bytes of a BIGINT.
  lengths[0] = 4;
  EXPECT_EQ(nullptr, ConstructPKValueString("Machines", unit));
  // Loose has no key column, so no key text can be built.
  EXPECT_EQ(nullptr, ConstructPKValueString("Loose", unit));
  EXPECT_TRUE(log_.Has("[ERROR]", "No primary columns in the dominant table.\n"));
  EXPECT_EQ(nullptr, ConstructPKValueString("Machines", nullptr));
  // DeepRetrieveDO refuses the same units before any statement.
  fake_.statements.clear();
  // The same too-short unit stops deep retrieval before any SQL is sent.
  EXPECT_EQ(nullptr, DeepRetrieveDO("Machines", unit));
  EXPECT_TRUE(fake_.statements.empty());
  FreeDataObject(holder);
}

TEST_F(PersonalityFileTest, GetPKColumnInfoListsTheKeyInKeyOrder) {
  Vector* columns = GetPKColumnInfo("Disks");
  ASSERT_NE(nullptr, columns);
  std::vector<std::string> names;
  for (VectorNode* node = columns->first; node != nullptr; node = node->next) {
    names.push_back(static_cast<ColumnDefn*>(node->element)->name);
  }
  // The key comes in key order, MACHINE_ID before DISK_NO, even though Disks declares DISK_NO
  // first.
  EXPECT_EQ((std::vector<std::string>{"MACHINE_ID", "DISK_NO"}), names);
  FreeVector(columns);
  free(columns);
  // A nullptr name, an unknown table and a table without key all give nullptr.
  EXPECT_EQ(nullptr, GetPKColumnInfo(nullptr));
  EXPECT_EQ(nullptr, GetPKColumnInfo("Nowhere"));
  EXPECT_EQ(nullptr, GetPKColumnInfo("Loose"));
}

// The personality's SELECT: each constituent left-joined on its own foreign key to the dominant
// table's key, whatever position that key has among the constituent's foreign keys.
TEST_F(PersonalityFileTest, EachConstituentJoinsOnItsOwnForeignKey) {
  OpenPool();
  // Installs: its first foreign key leads into a cycle (no root), its second to Machines.
  ASSERT_TRUE(DefineTable("Loops", {{"ID", VEL_SQL_INT}, {"NEXT_ID", VEL_SQL_INT}}, {"ID"},
                          {{"NEXT_ID", "ID", "Loops"}}));
  // Installs' first foreign key leads into the Loops self-cycle, and only the second, HOST,
  // reaches Machines. The join must use HOST.
  ASSERT_TRUE(DefineTable("Installs",
                          {{"INSTALL_ID", VEL_SQL_INT}, {"LOOP_ID", VEL_SQL_INT},
                           {"HOST", VEL_SQL_BIGINT}},
                          {"INSTALL_ID"},
                          {{"LOOP_ID", "NEXT_ID", "Loops"}, {"HOST", "MACHINE_ID", "Machines"}}));
  // Installs is listed twice. Owners has no way to Machines. Jobs reaches MACHINE_ID through its
  // foreign key into Disks. Alone has no constituents.
  EXPECT_EQ(1, Read(R"(<P>
  <PersonalityConfiguration personalityname="Fleet" dominanttableid="Machines"/>
  <ConstituentTable tableid="Installs" tableindex="1"/>
  <ConstituentTable tableid="Jobs" tableindex="2"/>
  <ConstituentTable tableid="Owners" tableindex="3"/>
  <ConstituentTable tableid="Installs" tableindex="4"/>
  <PersonalityConfiguration personalityname="Alone" dominanttableid="Machines"/>
</P>)"));
  fake_.statements.clear();
  DataObject* fleet = GetDOFromPersonality("Fleet");
  FreeDataObject(fleet);
  ASSERT_FALSE(fake_.statements.empty()) << log_.Text();
  // The expected SELECT holds Installs only once, joined on HOST. Jobs is joined on its
  // MACHINE_ID, and Owners is missing.
  EXPECT_EQ("select * from  Machines  left join  Installs  on Machines.MACHINE_ID = "
            "Installs.HOST  left join  Jobs  on Machines.MACHINE_ID = Jobs.MACHINE_ID ",
            fake_.statements[0].substr(0, fake_.statements[0].find_last_not_of("\n ;") + 2));
  EXPECT_TRUE(log_.Has("[ERROR]", "Constituent table Owners does not reach the key MACHINE_ID of "
                                  "Machines; it is not joined\n"));
  fake_.statements.clear();
  FreeDataObject(GetDOFromPersonality("Alone"));
  ASSERT_EQ(1u, fake_.statements.size());
  // With no constituents, the SELECT starts with the dominant table alone.
  EXPECT_EQ(0u, fake_.statements[0].find("select * from Machines")) << fake_.statements[0];

  EXPECT_EQ(nullptr, GetDOFromPersonality(nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot get Personality.  personalityName is NULL\n"));
  EXPECT_EQ(nullptr, GetDOFromPersonality("Nobody"));
  EXPECT_TRUE(log_.Has("[ERROR]", "No personality found for Nobody\n"));
  Vector names = {};
  AddElementData(&names, const_cast<char*>("Fleet"));
  AddElementData(&names, const_cast<char*>("Nobody"));
  // Merging fails as a whole when any one of the names is unknown.
  EXPECT_EQ(nullptr, GetDOFromPersonalities(&names));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot Merge DO's.\n"));
  FreeVector(&names);
}

}  // namespace
