// Tests of the agent's registry readers against registry files, with the log lines they write.
#include "agent/settings/registrysettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/testsupport.h"

namespace {

using kttest::AgentRegistryText;
using kttest::RegistryFixture;
using kttest::ScopedTestLog;
using kttest::TempDir;

const char* const kAgentKey = "Software\\Quillon\\Lumaris\\KTAgent";

class RegistrySettingsTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Initialised from dir_, which is declared first and so is constructed first.
  std::string registryPath_ = dir_.file("registry.reg");
};

TEST_F(RegistrySettingsTest, ReadsDwordAndString) {
  // dword:0000000a is hex, so the level read back is 10. The string keeps its space and trailing
  // slash and is released by the caller with free.
  RegistryFixture registry(registryPath_, AgentRegistryText({
                                              "\"KTAgentInstallDir\"=\"/opt/kt agent/\"",
                                              "\"KTAgentLogLevel\"=dword:0000000a",
                                          }));
  uint32_t level = 0;
  EXPECT_EQ(ReadDwordRegistryData(PL_HKEY_LOCAL_MACHINE, kAgentKey, "KTAgentLogLevel", &level), 0u);
  EXPECT_EQ(level, 10u);
  char* dir = nullptr;
  EXPECT_EQ(ReadAgentInstallDir(&dir), 0u);
  ASSERT_NE(dir, nullptr);
  EXPECT_STREQ(dir, "/opt/kt agent/");
  free(dir);
}

TEST_F(RegistrySettingsTest, MissingKeyAnswersTwoWithTheRightLines) {
  // The value exists only under another key, so the agent key itself is missing.
  RegistryFixture registry(registryPath_, "Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
                                          "\"KTAgentLogLevel\"=dword:00000001\r\n");
  ScopedTestLog log(dir_.path(), "settings.log", 4);
  uint32_t level = 77;
  EXPECT_EQ(ReadDwordRegistryData(PL_HKEY_LOCAL_MACHINE, kAgentKey, "KTAgentLogLevel", &level), 2u);
  EXPECT_EQ(level, 77u) << "a failed read leaves the out value alone";
  // A non-null pointer that is not valid shows ReadRegSZ sets the output to null on failure.
  char* text = reinterpret_cast<char*>(1);
  EXPECT_EQ(ReadRegSZ(PL_HKEY_LOCAL_MACHINE, kAgentKey, "KTAgentInstallDir", &text), 2u);
  EXPECT_EQ(text, nullptr);
  // Level 4 lets both the DEBUG line and the ERROR line through. The doubled spaces and the space
  // before CR LF are matched exactly.
  std::string contents = log.Contents();
  EXPECT_NE(contents.find("[DEBUG] ReadDwordRegistryData:  value  KTAgentLogLevel Not found: 2 \r\n"),
            std::string::npos);
  EXPECT_NE(contents.find("[ERROR] ReadRegSZ: Error while opening registry key "
                          "Software\\Quillon\\Lumaris\\KTAgent ,and the error is  2 \r\n"),
            std::string::npos);
}

TEST_F(RegistrySettingsTest, MissingValueInExistingKey) {
  RegistryFixture registry(registryPath_, AgentRegistryText({"\"Other\"=dword:00000001"}));
  ScopedTestLog log(dir_.path(), "settings.log", 4);
  char* text = nullptr;
  EXPECT_EQ(ReadAgentInstallDir(&text), 2u);
  EXPECT_EQ(text, nullptr);
  uint32_t value = 0;
  EXPECT_EQ(ReadDwordRegistryData(PL_HKEY_LOCAL_MACHINE, kAgentKey, "KTAgentLogLevel", &value), 2u);
  std::string contents = log.Contents();
  // A missing key is logged by ReadRegSZ, but a missing value inside an existing key produces no
  // ReadRegSZ line.
  EXPECT_EQ(contents.find("ReadRegSZ"), std::string::npos) << "a missing string value is silent";
  EXPECT_NE(contents.find("[DEBUG] ReadDwordRegistryData:  value  KTAgentLogLevel Not found: 2 \r\n"),
            std::string::npos);
}

TEST_F(RegistrySettingsTest, StringTooLongForADwordIsAnError) {
  RegistryFixture registry(registryPath_, AgentRegistryText({"\"KTAgentLogLevel\"=\"four or more\""}));
  // Level 2 is enough for the ERROR line.
  ScopedTestLog log(dir_.path(), "settings.log", 2);
  uint32_t value = 5;
  // A string value read as a dword gives 234 and leaves the output at 5.
  EXPECT_EQ(ReadDwordRegistryData(PL_HKEY_LOCAL_MACHINE, kAgentKey, "KTAgentLogLevel", &value), 234u);
  EXPECT_EQ(value, 5u);
  EXPECT_NE(log.Contents().find("[ERROR] ReadDwordRegistryData: Error while reading DWORD value of "
                                "KTAgentLogLevel : 234 \r\n"),
            std::string::npos);
}

TEST_F(RegistrySettingsTest, EventEnabledFlag) {
  struct Case {
    std::vector<std::string> values;
    int32_t expected;
  };
  // Only an explicit 0 yields 0. A missing value or an unparsable one ("zz") yields 1, and the
  // call answers 0 in every case.
  const Case cases[] = {
      {{"\"KTEventEnabled\"=dword:00000000"}, 0},
      {{"\"KTEventEnabled\"=dword:00000001"}, 1},
      {{}, 1},
      {{"\"KTEventEnabled\"=dword:zz"}, 1},
  };
  for (const Case& c : cases) {
    RegistryFixture registry(registryPath_, AgentRegistryText(c.values));
    // Starting at 99 shows the flag is always written.
    int32_t flag = 99;
    EXPECT_EQ(ReadEventEnabled(&flag), 0u);
    EXPECT_EQ(flag, c.expected);
  }
}

TEST_F(RegistrySettingsTest, MissingRegistryFileCountsAsMissingKey) {
  RegistryFixture registry(registryPath_, "");
  // KT_REGISTRY_FILE is pointed at a path that does not exist, and the reader then answers 2, as
  // for a missing key.
  setenv("KT_REGISTRY_FILE", dir_.file("absent.reg").c_str(), 1);
  char* text = nullptr;
  EXPECT_EQ(ReadAgentInstallDir(&text), 2u);
  EXPECT_EQ(text, nullptr);
}

}  // namespace
