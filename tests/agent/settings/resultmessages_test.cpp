// Tests of the result message catalogue: system texts first, the agent's catalogue next, the
// generic text last, and the log line written for each code.
#include "agent/settings/resultmessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/sysmessages.h"
#include "support/testsupport.h"

namespace {

using kttest::ScopedTestLog;
using kttest::TempDir;

std::string SystemText(uint32_t code) {
  std::string text;
  // EXPECT, not ASSERT, so a code without system text is reported with that code and the test
  // continues.
  EXPECT_TRUE(PlFormatSystemMessageA(code, true, &text)) << code;
  return text;
}

std::string Message(int32_t code) {
  char* text = GetErrorMessage(code);
  // A null result becomes "<null>", since building a std::string from a null pointer is undefined.
  // The buffer is freed after copying.
  std::string copy = text != nullptr ? text : "<null>";
  free(text);
  return copy;
}

TEST(ResultMessagesTest, CatalogueAnswersCodesTheSystemDoesNotKnow) {
  struct Case {
    int32_t code;
    const char* text;
  };
  // The whole catalogue, so that a slip in any one text is caught.
  const Case cases[] = {
      {1508, "The requested operation is successful. Changes will not be effective until the browser is rebooted."},
      {10001, "kt.db.agent.config.script.powerscript_notfound"},
      {10002, "kt.db.agent.config.run_as_admin.credentials_not_available"},
      {10003, "kt.db.agent.config.returned_zero_failure"},
      {17021, "OfficeUpdateError: Creating temp folder."},
      {17023, "OfficeUpdateError: User cancelled installation."},
      {17024, "OfficeUpdateError: Creating folder failed."},
      {17025, "OfficeUpdateError: Patch already installed."},
      {17026, "OfficeUpdateError: Patch already installed to admin installation."},
      {17027, "OfficeUpdateError: Installation source requires full file update."},
      {17028, "OfficeUpdateError: No product installed for contained patch."},
      {17029, "OfficeUpdateError: Patch failed to install."},
      {17030, "OfficeUpdateError: Invalid CIF format."},
      {17031, "OfficeUpdateError: Invalid baseline."},
      {17034, "OfficeUpdateError: Required patch does not apply to the machine."},
      {17038, "OfficeUpdateError: You do not have sufficient privileges to complete this installation for all users of the machine. Log on as administrator and then retry this installation."},
      {17044, "OfficeUpdateError: Installer was unable to run detection for this package."},
      {17048, "OfficeUpdateError : This installation requires Windows Installer 3.1 or greater."},
      {17301, "OfficeUpdateError: General Detection error"},
      {17302, "OfficeUpdateError: Applying patch."},
      {17303, "OfficeUpdateError: Extracting file."},
      {20001, "Patch update delayed since application is used by another process"},
      {2359302, "Patch already Installed and the changes will not be effective until the system is rebooted."},
      {2359303, "Patch already Uninstalled and the changes will not be effective until the system is rebooted."},
      {17022, "Unknown Error. Code : 17022"},
      {-7, "Unknown Error. Code : -7"},
  };
  for (const Case& c : cases) {
    // The catalogue lookup and the full lookup must agree for each code here, as the system has no
    // text for them.
    EXPECT_STREQ(GetCustomErrorMessage(c.code), c.text);
    EXPECT_EQ(Message(c.code), c.text);
  }
}

TEST(ResultMessagesTest, SystemTextWinsAndKeepsItsTrailingSpace) {
  // For these codes the system text is returned unchanged, trailing space included.
  for (int32_t code : {0, 2, 258, 1641, 3010}) {
    std::string text = Message(code);
    EXPECT_EQ(text, SystemText(static_cast<uint32_t>(code)));
    EXPECT_EQ(text.back(), ' ');
  }
}

TEST(ResultMessagesTest, LogLinesDependOnTheCode) {
  TempDir dir;
  std::string zero = SystemText(0);
  std::string restart = SystemText(3010);
  {
    ScopedTestLog log(dir.path(), "messages.log", 2);
    // GetErrorMessage itself logs an INFO "Message :" line; level 2 lets both INFO and ERROR
    // through.
    free(GetErrorMessage(0));
    LogErrorCode(3010);
    LogErrorCode(10001);
  }
  std::string contents = kttest::ReadWholeFile(dir.file("messages.log"));
  // The system text keeps its trailing space and the writer adds another, so the line ends with
  // two spaces before CR LF.
  EXPECT_NE(contents.find("[INFO] Message : " + zero + " \r\n"), std::string::npos) << contents;
  EXPECT_NE(contents.find("[ERROR] Error Code : 3010 , Error Message : " + restart + " \r\n"),
            std::string::npos);
  EXPECT_NE(contents.find("[ERROR] Error Code : 10001 , Error Message : "
                          "kt.db.agent.config.script.powerscript_notfound \r\n"),
            std::string::npos);
}

TEST(ResultMessagesTest, SystemErrorMessageIsTrimmed) {
  TempDir dir;
  std::string text = SystemText(5);
  ASSERT_EQ(text.back(), ' ');
  {
    ScopedTestLog log(dir.path(), "messages.log", 2);
    // Unlike LogErrorCode, LogSystemErrorMessage trims the trailing spaces of the system text. It
    // answers 0 for a system code and for a catalogue code alike.
    EXPECT_EQ(LogSystemErrorMessage(5), 0);
    EXPECT_EQ(LogSystemErrorMessage(20001), 0);
  }
  // Cut after the last non-space character, so every trailing space goes.
  std::string trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
  std::string contents = kttest::ReadWholeFile(dir.file("messages.log"));
  EXPECT_NE(contents.find("[ERROR] Error Code : 5 , Error Message : " + trimmed + " \r\n"),
            std::string::npos)
      << contents;
  EXPECT_NE(contents.find("Error Message : Patch update delayed since application is used by another process \r\n"),
            std::string::npos);
}

TEST(ResultMessagesTest, WideToUtf8) {
  char* out = nullptr;
  // The two non-ASCII characters become two and three UTF-8 bytes. An empty input still yields a
  // string the caller frees.
  EXPECT_TRUE(ConvertWideToUtf8(L"caf\u00e9 \u20ac", &out));
  EXPECT_STREQ(out, "caf\xc3\xa9 \xe2\x82\xac");
  free(out);
  EXPECT_TRUE(ConvertWideToUtf8(L"", &out));
  EXPECT_STREQ(out, "");
  free(out);
}

}  // namespace
