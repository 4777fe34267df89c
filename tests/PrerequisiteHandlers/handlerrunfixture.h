// A fixture for end-to-end runs of the real ktprereqhandler executable: an agent install
// directory and a registry file naming it, a directory first on PATH for a stand-in uninstaller,
// and a run of the handler with that environment.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"

namespace kttest {

class HandlerRunFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // Rewrites the registry file with the agent key holding these values (in .reg syntax).
  void WriteRegistry(const std::vector<std::string>& values);
  // A shell script named MsiExec.exe with this body, first on PATH.
  void StandInUninstaller(const std::string& body);
  // Runs the handler with the fixture's registry and PATH, and KT_TEST_MINUTE_MS when given;
  // answers its exit status.
  int RunHandler(const std::string& minuteMs = "");

  std::string LogsDirectory() const { return installDir_ + "logs"; }
  std::string LogPath() const { return LogsDirectory() + "/ktprereqhandler.log"; }

  TempDir dir_;
  std::string installDir_;   // ends with "/", as the registry value does
  std::string bin_;
};

}  // namespace kttest
