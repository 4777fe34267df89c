// The personality-file harness: one file read against a recording provider over a small
// dictionary, the personalities it gave looked at and released again.
#include "fuzz/personalityfile_harness.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/mempool.h"
#include "common/stringutils.h"
#include "common/vector.h"
#include "store/base/xmlparser.h"
#include "store/db/dbprovider.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/dataobject.h"
#include "store/persistence/personalities.h"
#include "store/persistence/personalitydataobjects.h"
#include "store/persistence/personalityfile.h"
#include "store/values/typecodes.h"

namespace {

// Returns from the enclosing function with the failed condition's own text, so it works only
// inside functions that answer a std::string; the do/while(0) lets it stand as one statement after
// an if.
#define REQUIRE(condition)                                       \
  do {                                                           \
    if (!(condition)) return std::string("broken: " #condition); \
  } while (0)

// The order matters: DefineTable's foreign keys name their target table by its position here (0
// Machines, 1 FAILHosts, 2 Disks, 3 Jobs). FAILHosts holds "FAIL", so RecorderUpdate refuses the
// CREATE TABLE of its index table.
const char* const kTables[] = {"Machines", "FAILHosts", "Disks", "Jobs", "Owners", "Days"};

// Every SQL text the recorder received during the current input, in order.
// RunPersonalityFileHarness clears it before each read, and CheckStatements checks it.
std::vector<std::string> gv_statements;

bool IsDefinedTable(std::string_view name) {
  for (const char* table : kTables) {
    // The lengths are compared first, so "Mach" or "MachinesX" do not count. The letter case is
    // ignored, so "machines" does.
    if (name.size() == strlen(table) && strncasecmp(name.data(), table, name.size()) == 0) {
      return true;
    }
  }
  return false;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

ConnectionHandle* RecorderConnect(ConnParamsEntry* entry) {
  ConnectionHandle* handle = static_cast<ConnectionHandle*>(calloc(1, sizeof(ConnectionHandle)));
  // On a failed allocation the provider gets a null handle. Otherwise the zeroed handle carries
  // only a copy of the connection name.
  if (handle == nullptr) return nullptr;
  AllocateAndSetString(&handle->connectionName, entry->connectionName);
  return handle;
}

bool RecorderClose(ConnectionHandle*) { return true; }

int RecorderUpdate(ConnectionHandle*, const char* sql) {
  gv_statements.push_back(sql);
  // Answers 1 for success unless the text contains "FAIL". The statement is recorded either way,
  // so a refused CREATE stays visible to CheckStatements.
  return strstr(sql, "FAIL") == nullptr ? 1 : 0;
}

// Every query answers no rows: the probe of an index table that exists, and the SELECTs of
// personalities.
DBResultSet* RecorderQuery(ConnectionHandle*, const char* sql) {
  gv_statements.push_back(sql);
  // A result set with no columns and no rows.
  return CreateResultSet(nullptr, nullptr, 0);
}

// Fills three of the provider's slots, so those operations always report success.
int RecorderSucceed(ConnectionHandle*) { return 1; }
// The blob variants ignore the producer or consumer and go through the plain recorder, so their
// statements are recorded and checked as well.
int RecorderUpdateBlob(ConnectionHandle* handle, const char* sql, BlobProducer, void*) {
  return RecorderUpdate(handle, sql);
}
DBResultSet* RecorderQueryBlob(ConnectionHandle* handle, const char* sql, BlobConsumer, void*) {
  return RecorderQuery(handle, sql);
}

// Positional initialization: the functions must stand in the order of DBProvider's members. The
// name "RECORDER" is what LoadDBProvider and the data source ask for.
const DBProvider kRecorder = {"RECORDER",      RecorderConnect, RecorderUpdate,
                              RecorderQuery,   RecorderClose,   RecorderSucceed,
                              RecorderSucceed, RecorderSucceed, RecorderUpdateBlob,
                              RecorderQueryBlob};

// For a foreign key, "type" holds an index into kTables rather than a SQL type code.
struct ColumnShape {
  const char* name;
  uint8_t type;
};

void DefineTable(const char* name, std::initializer_list<ColumnShape> columns,
                 std::initializer_list<const char*> key,
                 std::initializer_list<ColumnShape> foreignKeys = {}) {
  Vector* vector = CreateVector();
  for (const ColumnShape& column : columns) {
    AddElementData(vector, CreateColumnDefn(column.name, column.type, nullptr, 0, 0, nullptr,
                                            nullptr, 40, 1, nullptr));
  }
  // The constraints are zeroed, so primaryKeyCount starts at 0 and counts up with each strdup'd
  // key column. Without a key, the column array stays null.
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  if (key.size() > 0) {
    constraints->primaryKeyColumns = static_cast<char**>(calloc(key.size(), sizeof(char*)));
    for (const char* column : key) {
      constraints->primaryKeyColumns[constraints->primaryKeyCount++] = strdup(column);
    }
  }
  // Each foreign key: the local column, referring to the column of the same name in the table
  // given as the shape's "type" index into kTables.
  for (const ColumnShape& foreignKey : foreignKeys) {
    AddForeignKeyDefn(constraints, CreateForeignKeyDefn(foreignKey.name, foreignKey.name,
                                                        kTables[foreignKey.type], 0, 0));
  }
  AddTableDefn(CreateTableDefn(name, nullptr, vector, constraints));
}

// The path is computed once per process. It uses /dev/shm when writable, else /tmp, and the
// directory name carries the pid. A failed mkdir, for example because the directory already
// exists, is ignored.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string directory = std::string(base) + "/kt-personality-" + std::to_string(getpid());
    mkdir(directory.c_str(), 0700);
    return directory + "/personality.xml";
  }();
  return path;
}

void SetUpOnce() {
  // The static initializer runs once per process, so the dictionary, the provider, the data source
  // and the table mappings are shared by every input. The tables are defined before
  // InitSQLGenerators, and the provider is registered before it is loaded by name.
  static const bool done = [] {
    InitXmlParserOnce();
    DefineTable("Machines", {{"MACHINE_ID", VEL_SQL_BIGINT}, {"NAME", VEL_SQL_VARCHAR}},
                {"MACHINE_ID"});
    DefineTable("FAILHosts", {{"HOST_ID", VEL_SQL_INT}}, {"HOST_ID"});
    // Disks refers to Machines by MACHINE_ID. Jobs refers to Disks for two columns and to
    // FAILHosts for HOST_ID, giving chains that are two tables deep.
    DefineTable("Disks", {{"MACHINE_ID", VEL_SQL_BIGINT}, {"DISK_NO", VEL_SQL_INT}},
                {"MACHINE_ID", "DISK_NO"}, {{"MACHINE_ID", 0}});
    DefineTable("Jobs",
                {{"JOB_ID", VEL_SQL_INT}, {"MACHINE_ID", VEL_SQL_BIGINT}, {"DISK_NO", VEL_SQL_INT},
                 {"HOST_ID", VEL_SQL_INT}},
                {"JOB_ID"}, {{"MACHINE_ID", 2}, {"DISK_NO", 2}, {"HOST_ID", 1}});
    DefineTable("Owners", {{"OWNER", VEL_SQL_VARCHAR}, {"JOB_ID", VEL_SQL_INT}}, {"OWNER"},
                {{"JOB_ID", 3}});
    DefineTable("Days", {{"DAY", VEL_SQL_DATE}}, {"DAY"});
    InitDBProvider();
    AddDBProvider(&kRecorder);
    LoadDBProvider("RECORDER");
    // One data source, "main", served by the recorder; every table at 220 is mapped to it.
    AddDataSource(CreateConnParamsEntry("s", 1, "dsn", "user", "pw", 0, "main", 0, nullptr,
                                        "RECORDER", "SQLITE"));
    for (const char* table : kTables) {
      AddDataSourceMapEntry(CreateDataSourceMapEntry(table, "main"));
    }
    InitSQLGenerators();
    SetDSNMapValid(1, 0);
    return true;
  }();
  (void)done;
}

void WriteInput(std::string_view input) {
  FILE* file = fopen(InputPath().c_str(), "wb");
  // If the file cannot be opened, the read sees whatever the path held before.
  if (file == nullptr) return;
  fwrite(input.data(), 1, input.size(), file);
  fclose(file);
}

// The statement is one the read or the fetches may send.
std::string CheckStatements() {
  for (size_t i = 0; i < gv_statements.size(); ++i) {
    const std::string& sql = gv_statements[i];
    if (StartsWith(sql, "CREATE TABLE ")) {
      const size_t end = sql.find("_IDX(");
      REQUIRE(end != std::string::npos);
      // 13 is the length of "CREATE TABLE ". For "CREATE TABLE Machines_IDX(  TABLENAME
      // VARCHAR(40))", substr(13, end - 13) is "Machines", which must be a defined table.
      REQUIRE(IsDefinedTable(std::string_view(sql).substr(13, end - 13)));
      const std::string tail = "  TABLENAME VARCHAR(40))";
      REQUIRE(sql.size() >= tail.size() &&
              sql.compare(sql.size() - tail.size(), tail.size(), tail) == 0);
    } else if (StartsWith(sql, "SELECT TABLENAME FROM ")) {
      // A probe must follow directly on a CREATE TABLE, and that CREATE must be one the recorder
      // refused.
      REQUIRE(i > 0 && StartsWith(gv_statements[i - 1], "CREATE TABLE "));
      REQUIRE(gv_statements[i - 1].find("FAIL") != std::string::npos);
    } else {
      // Every other statement must be a lowercase select, as the personality fetches send it.
      REQUIRE(StartsWith(sql, "select "));
    }
    // Nothing from the file reaches a statement but names of defined tables.
    REQUIRE(sql.find('\'') == std::string::npos && sql.find(';') == std::string::npos);
  }
  return "";
}

std::string CheckPersonalities() {
  REQUIRE(gv_personalityDefnVect != nullptr);
  // The names array is walked in step with the vector and must end with a null entry right after
  // the last personality; 285 checks this.
  char** names = GetPersonalityNames();
  REQUIRE(names != nullptr);
  int index = 0;
  std::string failure;
  for (VectorNode* node = gv_personalityDefnVect->first; node != nullptr && failure.empty();
       node = node->next, ++index) {
    const PersonalityDefn* personality = static_cast<const PersonalityDefn*>(node->element);
    if (personality->name == nullptr || personality->dominantTable == nullptr ||
        names[index] == nullptr || strcmp(names[index], personality->name) != 0) {
      failure = "broken: a personality without a name or dominant table, or not listed";
      break;
    }
    for (VectorNode* c = personality->constituentTables->first; c != nullptr; c = c->next) {
      const auto* constituent = static_cast<const ConstituentTableDefn*>(c->element);
      if (constituent->tableName == nullptr ||
          constituent->dominantTable != personality->dominantTable ||
          strcasecmp(constituent->tableName, personality->dominantTable) == 0 ||
          constituent->mandatory > 1) {
        failure = "broken: a constituent without a name, or the dominant table itself";
        break;
      }
    }
  }
  if (failure.empty() && names[index] != nullptr) failure = "broken: names listed twice";
  FreeTextArray(names);
  return failure;
}

// Prints, lists and fetches the first few personalities (a file may define thousands).
void UsePersonalities() {
  int used = 0;
  // At most three personalities are used, however many the file defined.
  for (VectorNode* node = gv_personalityDefnVect->first; node != nullptr && used < 3;
       node = node->next, ++used) {
    const PersonalityDefn* personality = static_cast<const PersonalityDefn*>(node->element);
    PrintPersonalityDefn(personality->name);
    FreeTextArray(GetConstituentTables(personality->name));
    FreeDataObject(GetDOFromPersonality(personality->name));
  }
  FreeTextArray(GetDominantTables());
  // The answer is ignored; only the call itself is exercised.
  IsDominantTable("Machines");
}

}  // namespace

std::string RunPersonalityFileHarness(const uint8_t* data, size_t size) {
  SetUpOnce();
  // The root memory pool lives for one input, so that nothing of it outlives the run.
  if (InitializeMemPool() != 1) return "broken: no memory pool";
  // Must be cleared before the read, or the statements of the previous input would be checked
  // again.
  gv_statements.clear();
  WriteInput(std::string_view(reinterpret_cast<const char*>(data), size));
  REQUIRE(EstablishDBConnections());
  REQUIRE(InitPersonality() == 1);
  const int result = CreatePersonalityFromXMLFile(InputPath().c_str());
  std::string failure;
  // Any result other than 0, 1 or 99 is a failure. The checks still run only while no failure is
  // recorded, and the teardown below runs in every case.
  if (result != 0 && result != 1 && result != 99) failure = "broken: result not 0, 1 or 99";
  if (failure.empty()) failure = CheckPersonalities();
  // Runs only after the personalities are known to have names, and before CheckStatements, so the
  // SELECTs these fetches send are checked too.
  if (failure.empty()) UsePersonalities();
  if (failure.empty()) failure = CheckStatements();
  // Teardown runs in the reverse order of set-up: personalities, then connections, then the pool.
  DeInitPersonality();
  CloseAllDBConnections();
  DeInitializeMemPool();
  return failure;
}

const std::vector<std::string>& PersonalityFileHarnessSeeds() {
  // The seeds are an empty input, a bare root, and a well-formed personality with an indexed
  // dominant table. Next come indexed tables whose CREATE is refused, and personalities naming
  // their own dominant table or none at all. Last are an entity expanding to a table name and an
  // unclosed element.
  static const std::vector<std::string> seeds = {
      "",
      "<P/>",
      "<P><PersonalityConfiguration personalityname='Fleet' dominanttableid='Machines'>"
      "<ConstituentTable tableindex='1' tableid='Disks' fkconstraint_id='fk' mandatory='false'/>"
      "<ConstituentTable tableindex='2' tableid='Jobs'/></PersonalityConfiguration>"
      "<DominantTableConfig DOMINANTTABLEID='Machines' isindexed='true' nonindexlimit='5'/></P>",
      "<P><DominantTableConfig isindexed='TRUE' dominanttableid='FAILHosts'/>"
      "<DominantTableConfig DOMINANTTABLEID='Days' isindexed='true'/>"
      "<DominantTableConfig DOMINANTTABLEID='Owners' isindexed='true'/></P>",
      "<P><PersonalityConfiguration personalityname='Jobs' dominanttableid='Jobs'/>"
      "<ConstituentTable tableindex='0' tableid='Jobs'/><ConstituentTable tableid='JOBS'/>"
      "<ConstituentTable tableid='Owners' tableindex='0' mandatory='x'/>"
      "<PersonalityConfiguration personalityname='NoDominant'/>"
      "<ConstituentTable tableid='Nowhere'/></P>",
      "<!DOCTYPE P [<!ENTITY e 'Machines'>]><P><PersonalityConfiguration "
      "personalityname='&e;' dominanttableid='&e;'/><ConstituentTable tableid='&e;'/></P>",
      "<P><PersonalityConfiguration personalityname='Broken' dominanttableid='Machines'>",
  };
  return seeds;
}
