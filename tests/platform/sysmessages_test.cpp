// System message texts and the UTF-8 conversion.
#include "platform/sysmessages.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"

namespace {

// Codes expected to have a text; each one is checked below in its one-line, multi-line and wide
// forms.
const uint32_t kCodesWithText[] = {0,   1,   2,   3,   4,   5,   6,   8,    13,   18,   19,  32,
                                   39,  50,  80,  87,  109, 112, 122, 123,  145,  161,  170, 183,
                                   193, 206, 234, 258, 267, 288, 317, 1113, 1460, 1602, 1603,
                                   1605, 1618, 1641, 3010};

TEST(SystemMessages, EveryCodeOfTheLayerAndTheInstallerHasOneLineOfText) {
  for (uint32_t code : kCodesWithText) {
    SCOPED_TRACE(code);
    std::string oneLine;
    // With true the text comes back on one line that ends in a single space.
    ASSERT_TRUE(PlFormatSystemMessageA(code, true, &oneLine));
    ASSERT_GE(oneLine.size(), 3u);
    EXPECT_EQ(oneLine.back(), ' ');
    EXPECT_NE(oneLine[oneLine.size() - 2], ' ') << "exactly one trailing space";
    EXPECT_EQ(oneLine.find_first_of("\r\n"), std::string::npos);

    std::string lines;
    ASSERT_TRUE(PlFormatSystemMessageA(code, false, &lines));
    // With false the same text ends in a carriage return and line feed instead of the trailing
    // space.
    EXPECT_EQ(lines, oneLine.substr(0, oneLine.size() - 1) + "\r\n");

    std::wstring wide;
    ASSERT_TRUE(PlFormatSystemMessageW(code, true, &wide));
    // The wide text must equal the narrow one with each char widened on its own.
    EXPECT_EQ(wide, std::wstring(oneLine.begin(), oneLine.end()));
  }
}

TEST(SystemMessages, DistinctCodesHaveDistinctTexts) {
  std::string first;
  std::string second;
  ASSERT_TRUE(PlFormatSystemMessageA(2, true, &first));
  ASSERT_TRUE(PlFormatSystemMessageA(3, true, &second));
  EXPECT_NE(first, second);
}

TEST(SystemMessages, OtherCodesHaveNoTextSoTheCatalogueStandsIn) {
  // Codes outside the table make both calls fail, and the narrow call sets the last error to 317.
  for (uint32_t code : {259u, 1508u, 10003u, 17021u, 20001u, 2359302u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(code);
    std::string text = "unchanged";
    EXPECT_FALSE(PlFormatSystemMessageA(code, true, &text));
    EXPECT_EQ(PlGetLastError(), 317u);
    std::wstring wide;
    EXPECT_FALSE(PlFormatSystemMessageW(code, false, &wide));
  }
}

TEST(WideToUtf8, AsksForTheSizeThenConverts) {
  const wchar_t* text = L"K\u00e4se \u20ac \U0001D11E";
  const std::string expected = "K\xC3\xA4se \xE2\x82\xAC \xF0\x9D\x84\x9E";
  // A null buffer with size 0 returns the bytes needed, terminator included: 1+2+3+3+1+4 = 14
  // bytes of UTF-8 plus 1, so 15.
  int size = PlWideToUtf8(text, nullptr, 0);
  ASSERT_EQ(size, static_cast<int>(expected.size()) + 1);
  std::string out(static_cast<size_t>(size), 'x');
  // Given exactly that size, the conversion returns the same count and writes the terminating
  // null.
  EXPECT_EQ(PlWideToUtf8(text, out.data(), size), size);
  EXPECT_EQ(out, expected + std::string(1, '\0'));

  // Even empty input needs one byte for its terminator.
  EXPECT_EQ(PlWideToUtf8(L"", nullptr, 0), 1);
}

TEST(WideToUtf8, RefusesTooSmallBuffersAndInvalidCharacters) {
  char out[16];
  // "abc" needs 4 bytes with its terminator, so a buffer of 3 fails with 122 and nothing is
  // counted.
  EXPECT_EQ(PlWideToUtf8(L"abc", out, 3), 0) << "no room for the terminator";
  EXPECT_EQ(PlGetLastError(), 122u);

  // A high surrogate without its low half, and a value above 0x10FFFF, both fail with 1113,
  // whether or not a buffer is given.
  const wchar_t loneSurrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
  const wchar_t beyondUnicode[] = {static_cast<wchar_t>(0x110000), 0};
  EXPECT_EQ(PlWideToUtf8(loneSurrogate, nullptr, 0), 0);
  EXPECT_EQ(PlGetLastError(), 1113u);
  EXPECT_EQ(PlWideToUtf8(beyondUnicode, out, sizeof out), 0);
  EXPECT_EQ(PlGetLastError(), 1113u);

  // A null text, or a null buffer with a nonzero size, fails with 87.
  EXPECT_EQ(PlWideToUtf8(nullptr, out, sizeof out), 0);
  EXPECT_EQ(PlGetLastError(), 87u);
  EXPECT_EQ(PlWideToUtf8(L"a", nullptr, 4), 0);
  EXPECT_EQ(PlGetLastError(), 87u);
}

}  // namespace
