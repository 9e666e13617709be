#include <gtest/gtest.h>

#include "app/error.h"
#include "app/gbk.h"

namespace smevo {
namespace {

TEST(Gbk, RoundTripsChineseByteForByte) {
  const std::string utf8 = "测试短信，[信息已收到]abc";
  std::string gbk = Utf8ToGbk(utf8);
  EXPECT_EQ(gbk.substr(0, 4), "\xB2\xE2\xCA\xD4"); // 测试
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToGbk(GbkToUtf8(gbk)), gbk);
}

TEST(Gbk, RefusesTextGbkCannotCarryAndNamesTheCharacter) {
  try {
    Utf8ToGbk("你好\xF0\x9F\x98\x80"); // an emoji
    FAIL() << "expected ConvertError";
  } catch (const ConvertError& e) {
    EXPECT_EQ(e.TypeName(), "ConvertError");
    EXPECT_NE(std::string(e.what()).find("\xF0\x9F\x98\x80"), std::string::npos);
  }
  EXPECT_FALSE(FitsGbk("a\xF0\x9F\x98\x80"));
  EXPECT_TRUE(FitsGbk("短信"));
  EXPECT_EQ(FirstNonGbkChar("ab\xF0\x9F\x98\x80z"), "\xF0\x9F\x98\x80");
}

TEST(Gbk, InvalidInputIsAnErrorOrReplacedWhenLossy) {
  EXPECT_THROW(Utf8ToGbk("\xFF\xFE"), ConvertError);
  EXPECT_THROW(GbkToUtf8("\xB2"), ConvertError); // truncated double byte
  EXPECT_EQ(GbkToUtf8Lossy("a\xFF"
                           "b"),
            "a\xEF\xBF\xBD"
            "b");
  // Each character GBK lacks, and each malformed byte, becomes one '?'.
  EXPECT_EQ(Utf8ToGbkLossy("好\xF0\x9F\x98\x80"
                           "a"
                           "\xFF\xF0\x9F"),
            Utf8ToGbk("好") + "?a??");
}

// One encoder for many texts gives each text's own lossy conversion, its
// state never carried from one text into the next.
TEST(Gbk, OneEncoderConvertsManyTextsLikeEachAlone) {
  GbkEncoder encoder;
  std::string out, expected;
  bool replaced = false;
  for (const char* text : {"短信", "", "ascii", "好\xF0\x9F\x98\x80", "\xE5\xA5", "末尾"}) {
    encoder.AppendLossy(text, out, replaced);
    expected += Utf8ToGbkLossy(text);
    EXPECT_EQ(out, expected) << text;
    if (std::string_view(text) == "短信") {
      EXPECT_FALSE(replaced);
    }
  }
  EXPECT_TRUE(replaced);
}

TEST(Gbk, CountsCharactersNotBytes) {
  EXPECT_EQ(Utf8Length("测试ab"), 4u);
  EXPECT_EQ(Utf8Length(""), 0u);
}

} // namespace
} // namespace smevo
