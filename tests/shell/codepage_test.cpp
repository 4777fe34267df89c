// Windows-1252 <-> UTF-8 at the shell's edge: every byte goes up and comes back, the 0x80-0x9F
// block maps to its own characters, and anything without a byte, or not UTF-8, is refused.
#include "shell/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePageTest, EveryByteRoundTrips) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const std::string utf8 = Windows1252ToUtf8(all);
  std::string back, error;
  ASSERT_TRUE(Utf8ToWindows1252(utf8, &back, &error)) << error;
  EXPECT_EQ(all, back);
  EXPECT_EQ(all.size(), Utf8Length(utf8));
}

TEST(CodePageTest, TheHighBlockAndLatin1MapToTheirCharacters) {
  const struct {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"\x80", "\xE2\x82\xAC"},          // euro sign
      {"\x8A", "\xC5\xA0"},              // S with caron
      {"\x93\x94", "\xE2\x80\x9C\xE2\x80\x9D"},   // curly double quotes
      {"\x9F", "\xC5\xB8"},              // Y with diaeresis
      {"\xE9", "\xC3\xA9"},              // e acute, as in Latin-1
      {"\xA0", "\xC2\xA0"},              // no-break space
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.utf8, Windows1252ToUtf8(c.bytes));
    std::string bytes, error;
    ASSERT_TRUE(Utf8ToWindows1252(c.utf8, &bytes, &error)) << error;
    EXPECT_EQ(c.bytes, bytes);
  }
}

TEST(CodePageTest, CharactersWithoutAByteAndBrokenUtf8AreRefused) {
  const struct {
    std::string utf8;
    std::string says;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x88\x85", "U+2205"},      // empty set: no byte
      {"\xF0\x9F\x98\x80", "U+1F600"},             // an emoji
      {"\xC4\x80", "U+0100"},                      // A with macron
      {"ab\xC3", "not valid UTF-8 at byte 3"},     // cut sequence
      {"\xC0\xAF", "not valid UTF-8"},             // overlong
      {"\xED\xA0\x80", "not valid UTF-8"},         // surrogate
      {"\xFF", "not valid UTF-8"},
      {"x\x80y", "not valid UTF-8 at byte 2"},     // a lone continuation byte
  };
  for (const auto& c : cases) {
    std::string bytes = "untouched", error;
    EXPECT_FALSE(Utf8ToWindows1252(c.utf8, &bytes, &error)) << c.utf8;
    EXPECT_NE(std::string::npos, error.find(c.says)) << error;
    EXPECT_EQ("untouched", bytes);
  }
}

}  // namespace
