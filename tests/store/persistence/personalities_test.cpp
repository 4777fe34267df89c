// The personality registry: adding definitions and asking which tables are dominant.
#include "store/persistence/personalities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "store/storetestsupport.h"

namespace {

class PersonalitiesTest : public ::testing::Test {
 protected:
  void TearDown() override { DeInitPersonality(); }
  storetest::CapturedLog log_;
};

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
  ASSERT_NE(nullptr, gv_personalityDefnVect);
  EXPECT_EQ(2, gv_personalityDefnVect->count);
}

TEST_F(PersonalitiesTest, NothingIsDominantWithoutAList) {
  EXPECT_FALSE(IsDominantTable("Devices"));
  PersonalityDefn* personality = CreatePersonalityDefn("Estate", "Devices", nullptr);
  EXPECT_FALSE(AddPersonalityDefn(personality)) << "no list yet";
  FreePersonalityDefn(personality);
  ASSERT_EQ(1, InitPersonality());
  EXPECT_FALSE(AddPersonalityDefn(nullptr));
}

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
  constituent->dominantTable = personality->dominantTable;
  constituent->tableName = strdup("Deployments");
  constituent->fkConstraintId = strdup("fk_device");
  ASSERT_EQ(1, AddElementData(personality->constituentTables, constituent));
  ASSERT_TRUE(AddPersonalityDefn(personality));
  EXPECT_FALSE(IsDominantTable("Deployments"));
}

}  // namespace
