#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/gbk.h"
#include "app/utils.h"
#include "sending/message_text.h"

namespace smevo {
namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

TEST(SendingCounter, CountsCharactersAndPartsForUnit70) {
  struct Case {
    std::string text;
    std::size_t characters;
    int parts;
  };
  const Case cases[] = {
      {"", 0, 0},
      {" \r\n\t ", 0, 0},               // only blanks and control characters
      {Repeat("a", 70), 70, 1},         // exactly one part
      {Repeat("短", 71), 71, 2},        // one over: ceil(71 / 67)
      {Repeat("信", 134), 134, 2},      // 2 x 67
      {Repeat("x", 135), 135, 3},       // one over 2 x 67
      {"  你好，世界!  \r\n", 6, 1},    // outer blanks and breaks are not counted
      {"ab\ncd", 6, 1},                 // an inner line break counts 2
      {"ab\r\ncd", 6, 1},               // whether it arrives as CR LF or LF
      {Repeat("a", 69) + "\nb", 72, 2}, // the break pushes it over one part
  };
  for (const auto& c : cases) {
    MessageCount count = CountMessage(c.text, 70);
    EXPECT_EQ(count.characters, c.characters) << c.text;
    EXPECT_EQ(count.parts, c.parts) << c.text;
  }
}

TEST(SendingCounter, LabelReadsCharactersAndParts) {
  EXPECT_EQ(CountMessage(Repeat("短", 71), 70).label, "当前字数：71个，短信条数：2条");
  EXPECT_EQ(CountMessage("", 70).label, "当前字数：0个，短信条数：0条");
}

TEST(SendingCounter, PartCountFollowsTheUnitLength) {
  EXPECT_EQ(PartCount(60, 60), 1);
  EXPECT_EQ(PartCount(61, 60), 2);  // ceil(61 / 57)
  EXPECT_EQ(PartCount(115, 60), 3); // ceil(115 / 57)
  // Unit lengths of 3 or less never divide by zero or a negative number.
  EXPECT_EQ(PartCount(10, 3), 10);
  EXPECT_EQ(PartCount(10, 0), 10);
  EXPECT_EQ(PartCount(0, 0), 0);
  // Nor does a unit length at the bottom of the int range overflow.
  EXPECT_EQ(PartCount(10, std::numeric_limits<int>::min()), 10);
  EXPECT_EQ(PartCount(10, std::numeric_limits<int>::min() + 2), 10);
  EXPECT_EQ(CountMessage("abc", std::numeric_limits<int>::min()).parts, 3);
}

TEST(SendingReminders, HintAndToolbarLabel) {
  EXPECT_EQ(MessageBoxHint(70, "【某公司】"), "每条短信最多可以容纳70个字\n每条短信默认签名：【某公司】");
  EXPECT_EQ(SignatureReminder(70, "【某公司】"), "每条短信最多可以容纳70个字；默认签名为：【某公司】");
}

TEST(SendingSignature, TickClearAndTickLeavesExactlyOneSignature) {
  const std::string sig = "【某公司】";
  std::string t = "您好";
  t = ApplySignatureTick(t, sig, true);
  EXPECT_EQ(t, "您好【某公司】");
  t = ApplySignatureTick(t, sig, false);
  EXPECT_EQ(t, "您好");
  t = ApplySignatureTick(t, sig, true);
  t = ApplySignatureTick(t, sig, true); // already there: not appended again
  EXPECT_EQ(t, "您好【某公司】");
}

TEST(SendingSignature, ClearingRemovesOnlyAnExactTrailingSignature) {
  const std::string sig = "【某公司】";
  // The operator typed behind the signature: nothing is removed.
  EXPECT_EQ(ApplySignatureTick("您好【某公司】谢谢", sig, false), "您好【某公司】谢谢");
  EXPECT_EQ(ApplySignatureTick("您好【某公司", sig, false), "您好【某公司");
  // An empty signature does nothing either way.
  EXPECT_EQ(ApplySignatureTick("您好", "", true), "您好");
  EXPECT_EQ(ApplySignatureTick("您好", "", false), "您好");
}

TEST(SendingSignature, ComposedMessageTextUsesCrLfAndTheSignatureRule) {
  EXPECT_EQ(ComposeMessageText("第一行\n第二行", "【某公司】", true), "第一行\r\n第二行【某公司】");
  EXPECT_EQ(ComposeMessageText("好【某公司】", "【某公司】", true), "好【某公司】");
  EXPECT_EQ(ComposeMessageText("好", "【某公司】", false), "好");
  EXPECT_EQ(ComposeMessageText("a\r\nb\rc", "", true), "a\r\nb\r\nc");
}

TEST(SendingPreview, ShortTextIsOneUnnumberedEntry) {
  EXPECT_TRUE(PreviewPieces("", 70).empty());
  EXPECT_TRUE(PreviewPieces(" \r\n ", 70).empty());
  auto pieces = PreviewPieces("  " + Repeat("好", 70) + "\r\n", 70);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0], Repeat("好", 70));
}

TEST(SendingPreview, PiecesDifferFromThePartCount) {
  // 136 characters: counted as 3 parts, previewed as 68 + 68.
  std::string text = Repeat("a", 136);
  EXPECT_EQ(CountMessage(text, 70).parts, 3);
  auto pieces = PreviewPieces(text, 70);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "1)" + Repeat("a", 68));
  EXPECT_EQ(pieces[1], "2)" + Repeat("a", 68));
}

TEST(SendingPreview, TenthPieceIsShorterSoEveryEntryIsUnitLong) {
  // Nine pieces of 68, the tenth of 67, the rest (5) in the eleventh.
  std::string text;
  for (int i = 0; i < 9 * 68 + 67 + 5; ++i)
    text += (i % 2 ? "短" : "x");
  auto pieces = PreviewPieces(text, 70);
  ASSERT_EQ(pieces.size(), 11u);
  for (std::size_t k = 0; k < 10; ++k)
    EXPECT_EQ(Utf8Length(pieces[k]), 70u) << k;
  EXPECT_EQ(pieces[8].substr(0, 2), "9)");
  EXPECT_EQ(pieces[9].substr(0, 3), "10)");
  EXPECT_EQ(pieces[10], "11)短x短x短");
  // Joined without their numbers the pieces give back the text.
  std::string joined;
  for (std::size_t k = 0; k < pieces.size(); ++k)
    joined += pieces[k].substr(k < 9 ? 2 : 3);
  EXPECT_EQ(joined, text);
}

TEST(SendingPreview, UnitLengthsBelowFourGiveOneCharacterPerPiece) {
  for (int unit : {3, 0, -5, std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1}) {
    EXPECT_EQ(PreviewPieces("abcd", unit), (std::vector<std::string>{"1)a", "2)b", "3)c", "4)d"})) << unit;
  }
}

TEST(SendingText, TrimAndLengthHelpers) {
  EXPECT_EQ(TrimBlanks("\t a b \r\n"), "a b");
  EXPECT_EQ(MessageLength("a\nb"), 4u);
  EXPECT_EQ(MessageLength("短信"), 2u);
  EXPECT_EQ(Utf8Left("短信ab", 3), "短信a");
  EXPECT_EQ(Utf8Left("ab", 5), "ab");
}

} // namespace
} // namespace smevo
