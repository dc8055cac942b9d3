/*
 * Checks that text that is malformed in either encoding converts to U+FFFD instead of failing, and
 * that valid surrogate pairs survive.
 */
#include "core/utf.hpp"

#include <gtest/gtest.h>

namespace zolva {
namespace {

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
  // The literal is split because \x takes every hex digit that follows, and b is one.
  EXPECT_EQ(utf16ToUtf8(u"a\xD800"
                        "b"),
            "a\uFFFDb");
  EXPECT_EQ(utf16ToUtf8(u"\xDC00"), "\uFFFD");
  EXPECT_EQ(utf16ToUtf8(u"\xD83D\xDE00"), "😀");
  EXPECT_EQ(utf8ToUtf16("掌😀"), u"掌😀");
  EXPECT_EQ(utf8ToUtf16("\xff"), u"\uFFFD");
}

}  // namespace
}  // namespace zolva
