// Tests of the store's root directory and the two places of its configuration files.
#include "store/base/tesselroot.h"

#include <gtest/gtest.h>

#include <string>

#include "agent/logging/logwriter.h"
#include "store/storetestsupport.h"

namespace {

class TesselRootTest : public ::testing::Test {
 protected:
  // Clearing the root after each test lets NullKeepsTheRootAsItWas start from a null root.
  void TearDown() override { ResetTesselRootForTesting(); }
};

TEST_F(TesselRootTest, RootIsCopiedAndGivenToTheLogWriter) {
  storetest::CapturedLog log;
  std::string root = "/srv/tessel";
  SetTesselRoot(root.c_str());
  // Overwriting the caller's string after the call shows that SetTesselRoot keeps its own copy.
  // The log writer's root follows the same value.
  root.assign("/somewhere/else");
  EXPECT_STREQ(GetTesselRoot(), "/srv/tessel");
  EXPECT_STREQ(GetLogRootDirectory(), "/srv/tessel");
  EXPECT_TRUE(log.Has("[TRACE]", "@@@ Inside SetTesselRoot @@@\n"));
}

TEST_F(TesselRootTest, NullKeepsTheRootAsItWas) {
  storetest::CapturedLog log;
  // A null root leaves the current root as it is, whether that is none or "/srv/tessel". Each null
  // call logs "Default Path Used" once, which gives the count of 2.
  SetTesselRoot(nullptr);
  EXPECT_EQ(GetTesselRoot(), nullptr);
  SetTesselRoot("/srv/tessel");
  SetTesselRoot(nullptr);
  EXPECT_STREQ(GetTesselRoot(), "/srv/tessel");
  EXPECT_EQ(log.Count("[DEBUG]", "Default Path Used"), 2u);
}

TEST_F(TesselRootTest, ConfigurationFilePlaces) {
  EXPECT_EQ(RelativeDataFilePath("datadictionary.txt"), "../data/datadictionary.txt");
  std::string path = "unchanged";
  // With no root there is no root place, so false is returned and the output string is left
  // untouched.
  EXPECT_FALSE(RootDataFilePath("datadictionary.txt", &path));
  EXPECT_EQ(path, "unchanged");
  SetTesselRoot("/srv/tessel");
  EXPECT_TRUE(RootDataFilePath("datadictionary.txt", &path));
  EXPECT_EQ(path, "/srv/tessel/data/datadictionary.txt");
  // Resetting clears the log writer's root as well as the store's.
  ResetTesselRootForTesting();
  EXPECT_EQ(GetTesselRoot(), nullptr);
  EXPECT_EQ(GetLogRootDirectory(), nullptr);
}

}  // namespace
