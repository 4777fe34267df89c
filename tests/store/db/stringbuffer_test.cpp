// StringBuffer: growth by whole increments and unchanged state when growth is impossible.
#include "store/db/stringbuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The fixture owns whatever block the buffer ends up holding: buffer_ starts value-initialised,
// and TearDown frees text whether or not Init succeeded, so a test can stop on a failed ASSERT
// without leaking.
class StringBufferTest : public ::testing::Test {
 protected:
  void TearDown() override { free(buffer_.text); }
  StringBuffer buffer_{};
};

TEST_F(StringBufferTest, DefaultBufferStartsEmptyWithItsCapacity) {
  ASSERT_EQ(1, InitDefaultStringBuffer(&buffer_));
  EXPECT_EQ(0, buffer_.length);
  EXPECT_EQ(10000, buffer_.capacity);
  EXPECT_EQ(1000, buffer_.increment);
  EXPECT_STREQ("", buffer_.text);
}

// With capacity 10 and increment 4, the first two appends fill all 10 places exactly. Appending 9
// more needs 19 places, which is 9 over. The buffer grows by whole increments, ceil(9 / 4) = 3 of
// them, so capacity becomes 10 + 3 * 4 = 22.
TEST_F(StringBufferTest, GrowsByTheSmallestWholeNumberOfIncrements) {
  ASSERT_EQ(1, InitStringBuffer(&buffer_, 10, 4));
  ASSERT_EQ(1, AppendStringBuffer(&buffer_, "12345678"));
  ASSERT_EQ(1, AppendStringBuffer(&buffer_, "9A"));
  EXPECT_EQ(10, buffer_.capacity);  // exactly full, no growth
  EXPECT_EQ(10, buffer_.length);
  ASSERT_EQ(1, AppendStringBuffer(&buffer_, "bcdefghij"));
  EXPECT_EQ(22, buffer_.capacity);  // 10 + 3 * 4
  EXPECT_EQ(19, buffer_.length);
  EXPECT_STREQ("123456789Abcdefghij", buffer_.text);
}

TEST_F(StringBufferTest, EmptyAppendChangesNothing) {
  // Zero capacity is accepted at Init, and an empty append needs no room, so nothing grows.
  ASSERT_EQ(1, InitStringBuffer(&buffer_, 0, 1));
  EXPECT_EQ(1, AppendStringBuffer(&buffer_, ""));
  EXPECT_EQ(0, buffer_.length);
  EXPECT_EQ(0, buffer_.capacity);
}

TEST_F(StringBufferTest, ManyAppendsKeepEveryByte) {
  ASSERT_EQ(1, InitStringBuffer(&buffer_, 1, 7));
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    std::string piece = std::to_string(i) + ",";
    expected += piece;
    ASSERT_EQ(1, AppendStringBuffer(&buffer_, piece.c_str()));
  }
  EXPECT_EQ(expected, std::string(buffer_.text));
  EXPECT_EQ(static_cast<int32_t>(expected.size()), buffer_.length);
  EXPECT_GE(buffer_.capacity, buffer_.length);
}

TEST_F(StringBufferTest, RefusesBadArgumentsAndOversizedGrowth) {
  EXPECT_EQ(0, InitStringBuffer(nullptr, 10, 1));
  EXPECT_EQ(0, InitStringBuffer(&buffer_, 10, 0));
  EXPECT_EQ(0, InitStringBuffer(&buffer_, -1, 1));
  ASSERT_EQ(1, InitStringBuffer(&buffer_, 4, 1));
  EXPECT_EQ(0, AppendStringBuffer(&buffer_, nullptr));
  ASSERT_EQ(1, AppendStringBuffer(&buffer_, "abc"));
  // A capacity that cannot be held in 32 bits is refused and the buffer stays as it was.
  buffer_.capacity = INT32_MAX - 1;
  buffer_.length = INT32_MAX - 1;
  EXPECT_EQ(99, AppendStringBuffer(&buffer_, "xy"));
  EXPECT_EQ(INT32_MAX - 1, buffer_.capacity);
  // Restoring the real capacity and length makes the fields describe the allocated block again, so
  // the text check and TearDown's free see the buffer as it was after abc.
  buffer_.capacity = 4;
  buffer_.length = 3;
  EXPECT_STREQ("abc", buffer_.text);
}

}  // namespace
