#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sending/recipients.h"

namespace smevo {
namespace {

using Numbers = std::vector<std::string>;

TEST(SendingParse, BoxTextCases) {
  struct Case {
    std::string box;
    Numbers expected;
  };
  const Case cases[] = {
      {";13812345678;13912345678", {"13812345678", "13912345678"}},
      {"13812345678，13912345678 13012345678", {"13812345678", "13912345678", "13012345678"}},
      {"13812345678;;12345", {"13812345678"}},
      {";", {}},
      {"", {}},
      {"  \r\n", {}},
      {"13812345678\r\n13912345678\n13012345678\r\n", {"13812345678", "13912345678", "13012345678"}},
      {"13812345678；13912345678,13012345678", {"13812345678", "13912345678", "13012345678"}},
      // duplicates stay and count twice
      {"13812345678;13812345678", {"13812345678", "13812345678"}},
      // leading 0, country prefix, 10 or 12 digits, inner tab: invalid
      {"013812345678;+8613812345678;1381234567;138123456789;1381234\t5678;13812345678", {"13812345678"}},
      // blanks and control characters at the ends are trimmed away
      {"\t13812345678\t", {"13812345678"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseRecipients(c.box), c.expected) << c.box;
}

TEST(SendingParse, NodeTextGivesTheNumberBeforeTheFirstBlank) {
  EXPECT_EQ(NumberFromNodeText(" 13812345678 张三 "), "13812345678");
  EXPECT_EQ(NumberFromNodeText("所有客户"), "");
  EXPECT_EQ(NumberFromNodeText("VIP 客户"), "");
  EXPECT_EQ(TextBeforeFirstBlank("VIP 客户"), "VIP");
  EXPECT_EQ(TextBeforeFirstBlank("未分组客户"), "未分组客户");
}

TEST(SendingNumberBox, AddsOnlyNumbersNotAlreadyInTheText) {
  NumberBox box;
  EXPECT_TRUE(box.Add("13812345678"));
  EXPECT_EQ(box.Text(), ";13812345678"); // an empty box gets a leading ';'
  EXPECT_FALSE(box.Add("13812345678"));
  EXPECT_TRUE(box.Add("13912345678"));
  EXPECT_EQ(box.Text(), ";13812345678;13912345678");
  EXPECT_EQ(box.Recipients(), (Numbers{"13812345678", "13912345678"}));
}

TEST(SendingNumberBox, SubstringOfALongerDigitRunCountsAsPresent) {
  NumberBox box("电话 8613812345678999 其他");
  EXPECT_TRUE(box.Contains("13812345678"));
  EXPECT_TRUE(box.Contains("38123456789")); // any 11-digit window
  EXPECT_FALSE(box.Add("86138123456"));
  EXPECT_TRUE(box.Add("13800000000"));
  // Non-numbers fall back to the plain text search; an empty one is never present.
  EXPECT_TRUE(box.Contains("其他"));
  EXPECT_FALSE(box.Contains(""));
  EXPECT_TRUE(box.Add(""));
  EXPECT_EQ(box.Text(), "电话 8613812345678999 其他;13800000000;");
}

TEST(SendingNumberBox, DigitsJoinedAcrossAnAppendAreSeen) {
  NumberBox box("138123");
  box.SetText("13812345678"); // grows: only the tail is indexed, the run spans both
  EXPECT_TRUE(box.Contains("13812345678"));
  box.SetText("139"); // replaced: the index is rebuilt
  EXPECT_FALSE(box.Contains("13812345678"));
  EXPECT_TRUE(box.Add("13812345678"));
  EXPECT_EQ(box.Text(), "139;13812345678");
}

TEST(SendingNumberBox, AgreesWithAPlainSubstringSearch) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> digit(0, 9), kind(0, 9), len(9, 13);
  NumberBox box;
  std::string plain;
  for (int i = 0; i < 3000; ++i) {
    std::string number;
    int k = kind(rng);
    int n = len(rng);
    for (int j = 0; j < n; ++j)
      number += static_cast<char>('0' + (j < 3 ? digit(rng) % 3 : digit(rng) % 4));
    if (k == 0) box.SetText(box.Text() + "\n" + number.substr(0, 5)); // typed digits behind
    bool present = !number.empty() && (plain = box.Text()).find(number) != std::string::npos;
    EXPECT_EQ(box.Contains(number), present) << number;
    EXPECT_EQ(box.Add(number), !present);
  }
}

} // namespace
} // namespace smevo
