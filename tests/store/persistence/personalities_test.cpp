// The personality registry: adding definitions and asking which tables are dominant.
#include "store/persistence/personalities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/storetestsupport.h"

namespace {

// TearDown always calls DeInitPersonality, so each test starts with no personality list and the
// global pointer null.
class PersonalitiesTest : public ::testing::Test {
 protected:
  void TearDown() override { DeInitPersonality(); }
  storetest::CapturedLog log_;
};

// Names match exactly and case-sensitively: "DEVICES" and "Device" are not dominant, and neither
// is null.
TEST_F(PersonalitiesTest, DominantTablesMatchExactly) {
  ASSERT_EQ(1, InitPersonality());
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@@ Inside InitPersonality @@@@\n"));
  ASSERT_TRUE(AddPersonalityDefn(CreatePersonalityDefn("Estate", "Devices", "devices")));
  ASSERT_TRUE(AddPersonalityDefn(CreatePersonalityDefn("Catalogue", "Packages", nullptr)));
  EXPECT_TRUE(IsDominantTable("Devices"));
  EXPECT_TRUE(IsDominantTable("Packages"));
  EXPECT_FALSE(IsDominantTable("DEVICES"));
  EXPECT_FALSE(IsDominantTable("Device"));
  EXPECT_FALSE(IsDominantTable(nullptr));
  // Both added definitions sit in the global list, one entry each.
  ASSERT_NE(nullptr, gv_personalityDefnVect);
  EXPECT_EQ(2, gv_personalityDefnVect->count);
}

// Before InitPersonality the list does not exist, so nothing is dominant and adding fails.
TEST_F(PersonalitiesTest, NothingIsDominantWithoutAList) {
  EXPECT_FALSE(IsDominantTable("Devices"));
  PersonalityDefn* personality = CreatePersonalityDefn("Estate", "Devices", nullptr);
  EXPECT_FALSE(AddPersonalityDefn(personality)) << "no list yet";
  // A failed add does not take the definition, so the test frees it itself.
  FreePersonalityDefn(personality);
  ASSERT_EQ(1, InitPersonality());
  // Even with a list, a null definition is refused.
  EXPECT_FALSE(AddPersonalityDefn(nullptr));
}

// A second InitPersonality keeps the entries already added. DeInitPersonality frees them and sets
// the global back to null.
TEST_F(PersonalitiesTest, InitTwiceKeepsTheListAndDeInitEmptiesIt) {
  ASSERT_EQ(1, InitPersonality());
  ASSERT_TRUE(AddPersonalityDefn(CreatePersonalityDefn("Estate", "Devices", nullptr)));
  ASSERT_EQ(1, InitPersonality());
  EXPECT_TRUE(IsDominantTable("Devices"));
  DeInitPersonality();
  EXPECT_EQ(nullptr, gv_personalityDefnVect);
  EXPECT_FALSE(IsDominantTable("Devices"));
}

// A definition owns its constituents and their texts; the dominant table they share is freed
// once (valgrind and the sanitizers watch this).
TEST_F(PersonalitiesTest, ReleasesConstituentsWithTheirPersonality) {
  ASSERT_EQ(1, InitPersonality());
  PersonalityDefn* personality = CreatePersonalityDefn("Estate", "Devices", "all devices");
  ASSERT_NE(nullptr, personality);
  ConstituentTableDefn* constituent =
      static_cast<ConstituentTableDefn*>(calloc(1, sizeof(ConstituentTableDefn)));
  // The constituent holds the same pointer as the personality, not a copy. Its other texts are
  // strdup'd because the personality frees them when TearDown runs DeInitPersonality.
  constituent->dominantTable = personality->dominantTable;
  constituent->tableName = strdup("Deployments");
  constituent->fkConstraintId = strdup("fk_device");
  ASSERT_EQ(1, AddElementData(personality->constituentTables, constituent));
  ASSERT_TRUE(AddPersonalityDefn(personality));
  // Being a constituent of a personality does not make a table dominant.
  EXPECT_FALSE(IsDominantTable("Deployments"));
}

// Builds a calloc'd constituent that its personality then owns. A null fk stays null instead of
// being duplicated.
ConstituentTableDefn* AddConstituent(PersonalityDefn* personality, const char* table,
                                     int32_t index, uint8_t mandatory, const char* fk) {
  auto* constituent = static_cast<ConstituentTableDefn*>(calloc(1, sizeof(ConstituentTableDefn)));
  constituent->dominantTable = personality->dominantTable;
  constituent->tableName = strdup(table);
  constituent->tableIndex = index;
  constituent->mandatory = mandatory;
  constituent->fkConstraintId = fk != nullptr ? strdup(fk) : nullptr;
  EXPECT_EQ(1, AddElementData(personality->constituentTables, constituent));
  return constituent;
}

// Turns a null-terminated text array into strings and frees the array. A null array gives an empty
// vector.
std::vector<std::string> Taken(char** texts) {
  std::vector<std::string> names;
  for (char** text = texts; text != nullptr && *text != nullptr; ++text) names.push_back(*text);
  FreeTextArray(texts);
  return names;
}

// "Estate" is added twice on purpose, so the test can check that lookups return the first match.
TEST_F(PersonalitiesTest, LookupsFindTheFirstOfExactlyThatName) {
  ASSERT_EQ(1, InitPersonality());
  // An empty list gives no dominant-table array at all.
  EXPECT_EQ(nullptr, GetDominantTables()) << "no personality yet";
  EXPECT_EQ(std::vector<std::string>{}, Taken(GetPersonalityNames()));
  PersonalityDefn* estate = CreatePersonalityDefn("Estate", "Devices", nullptr);
  AddConstituent(estate, "Deployments", 1, 1, "fk_device");
  AddConstituent(estate, "DeploymentLogs", 2, 0, nullptr);
  ASSERT_TRUE(AddPersonalityDefn(estate));
  PersonalityDefn* again = CreatePersonalityDefn("Estate", "Sites", nullptr);
  ASSERT_TRUE(AddPersonalityDefn(again));
  ASSERT_TRUE(AddPersonalityDefn(CreatePersonalityDefn("Rollout", "Packages", "packages")));

  EXPECT_EQ(estate, GetPersonalityDefn("Estate"));
  // The lowercase "estate" misses, because lookup is case-sensitive, and the miss is logged.
  EXPECT_EQ(nullptr, GetPersonalityDefn("estate"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Personality estate not found in gv_personalityDefnVect\n"));
  EXPECT_EQ(nullptr, GetPersonalityDefn(nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot get personality.  Personality name is NULL\n"));

  EXPECT_EQ((std::vector<std::string>{"Deployments", "DeploymentLogs"}),
            Taken(GetConstituentTables("Estate")));
  EXPECT_EQ(std::vector<std::string>{}, Taken(GetConstituentTables("Rollout")));
  // An unknown personality name gives null and logs that the definition is null. A null name logs
  // a different message.
  EXPECT_EQ(nullptr, GetConstituentTables("Nobody"));
  EXPECT_TRUE(
      log_.Has("[ERROR]", "Cannot get constituent tables list.  PersonalityDefn is NULL\n"));
  EXPECT_EQ(nullptr, GetConstituentTables(nullptr));
  EXPECT_TRUE(
      log_.Has("[ERROR]", "Cannot get constituent tables list.  PersonalityName is NULL\n"));
  // Both arrays follow insertion order and keep duplicates: "Estate" appears twice, once per
  // definition.
  EXPECT_EQ((std::vector<std::string>{"Devices", "Sites", "Packages"}), Taken(GetDominantTables()));
  EXPECT_EQ((std::vector<std::string>{"Estate", "Estate", "Rollout"}),
            Taken(GetPersonalityNames()));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@@ Inside GetDominantTables @@@@\n"));
  // FreeTextArray must accept null.
  FreeTextArray(nullptr);
}

// Printing returns 1 and logs one block per personality. A personality without constituents still
// prints the constituent header followed by blank lines.
TEST_F(PersonalitiesTest, PrintWritesTheHeaderAndEachConstituent) {
  ASSERT_EQ(1, InitPersonality());
  ASSERT_TRUE(AddPersonalityDefn(CreatePersonalityDefn("Rollout", "Packages", "packages")));
  PersonalityDefn* estate = CreatePersonalityDefn("Estate", "Devices", "all devices");
  AddConstituent(estate, "Deployments", 1, 1, "fk_device");
  AddConstituent(estate, "DeploymentLogs", 2, 0, nullptr);
  ASSERT_TRUE(AddPersonalityDefn(estate));

  EXPECT_EQ(1, PrintPersonalityDefn("Rollout"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "\n\nPersonality Name: Rollout\nDescription: packages\n"
                                  "Dominant Table: Packages\n\nConstituent Table Information\n\n"))
      << log_.Text();
  EXPECT_EQ(1, PrintPersonalityDefn("Estate"));
  // A constituent with a null foreign key prints "Foreign Key: " with nothing after it.
  EXPECT_TRUE(log_.Has("[DEBUG]",
                       "\n\nPersonality Name: Estate\nDescription: all devices\n"
                       "Dominant Table: Devices\n\nConstituent Table Information\n"
                       "Constituent Table Name: Deployments\nConstituent Table Index: 1\n"
                       "Foreign Key: fk_device\nMandatory Status: 1\n\n"
                       "Constituent Table Name: DeploymentLogs\nConstituent Table Index: 2\n"
                       "Foreign Key: \nMandatory Status: 0\n\n\n"))
      << log_.Text();
  // An unknown name and a null name both return 0, each with its own error message.
  EXPECT_EQ(0, PrintPersonalityDefn("Nobody"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot print PersonalityDefn.  personalityDefnPtr is NULL\n"));
  EXPECT_EQ(0, PrintPersonalityDefn(nullptr));
  EXPECT_TRUE(
      log_.Has("[ERROR]", "Cannot print personality definition.  PersonalityName is NULL\n"));
}

}  // namespace
