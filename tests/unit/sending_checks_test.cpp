/*
 * Checks how PrepareSend turns a SendRequest (balance text, limits, number box, message text,
 * optional send moment) into a SendPreparation: an ordered list of prompts ending either in a
 * refusal or in questions, plus the part count, charge, counted length, the CRLF text and the
 * distinct recipients. WalkPrompts then plays those prompts against a caller's answers, and Job
 * builds the send job from an accepted preparation. The last tests cover CombineDateAndTime and
 * BalanceValue, which feed the request.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/datetime.h"
#include "sending/send_checks.h"

namespace smevo {
namespace {

constexpr const char* kTwoNumbers = "13812345678;13912345678";

// Every test uses the same limits: from the cases below, 140 is the longest accepted text (141 is
// refused) and 70 is the most that stays one part (72 needs splitting).
SendRequest Request(std::string balance, std::string numbers, std::string text) {
  SendRequest r;
  r.balance = std::move(balance);
  r.limits = AccountLimitsT{140, 70, 100};
  r.numbersText = std::move(numbers);
  r.messageText = std::move(text);
  return r;
}

// Collects only the prompt texts, so a test can compare the whole prompt sequence in one equality.
std::vector<std::string> Texts(const SendPreparation& p) {
  std::vector<std::string> out;
  for (const auto& prompt : p.prompts)
    out.push_back(prompt.text);
  return out;
}

// One part to two numbers; the confirmation states the part count first and the distinct number
// count second.
const std::string kConfirmTwoByOne = "本次发送短信条数:=1,用户数量:=2\n\n您真的要发送此条短信？";

TEST(SendingChecks, RefusalsInTheButtonsOrder) {
  struct Case {
    SendRequest request;
    SendPrompt refusal;
  };
  const std::string xml = "包含\"<,>,&\"等特殊字符，请使用\"{,},#等符号代替\"";
  // Listed in the order the checks run. A non-numeric balance such as "很多" counts as too low. A
  // box of only blanks and line breaks counts as empty. One bad entry refuses the whole box.
  const Case cases[] = {
      // The balance is checked before anything else, even an empty box.
      {Request("0", "", ""),
       {false, "提示", "您的账户余额不足，请充值!", BoxIcon::Warning, BoxButtons::Ok, SendField::Numbers}},
      {Request("-3", kTwoNumbers, "hi"),
       {false, "提示", "您的账户余额不足，请充值!", BoxIcon::Warning, BoxButtons::Ok, SendField::Numbers}},
      {Request("很多", kTwoNumbers, "hi"),
       {false, "提示", "您的账户余额不足，请充值!", BoxIcon::Warning, BoxButtons::Ok, SendField::Numbers}},
      {Request("10", " \r\n ", "hi"),
       {false, "提示", "您没有填写手机号码，请重新填写", BoxIcon::Warning, BoxButtons::Ok,
        SendField::Numbers}},
      {Request("10", ";12345;0138123456789", "hi"),
       {false, "提示", "您填写的手机号码有误，请重新填写", BoxIcon::Warning, BoxButtons::Ok,
        SendField::Numbers}},
      {Request("10", kTwoNumbers, ""),
       {false, "提示", "您没有填写短信内容，请重新填写", BoxIcon::Warning, BoxButtons::Ok,
        SendField::Message}},
      {Request("10", kTwoNumbers, "a&b"),
       {false, "提示信息...", xml, BoxIcon::Error, BoxButtons::Ok, SendField::Message}},
      {Request("10", kTwoNumbers, "<b>"),
       {false, "提示信息...", xml, BoxIcon::Error, BoxButtons::Ok, SendField::Message}},
      {Request("10", kTwoNumbers, std::string(141, 'a')),
       {false, "警告", "您填写的短信内容长度超过允许长度，请重新输入", BoxIcon::Warning, BoxButtons::Ok,
        SendField::Message}},
  };
  // A single prompt shows that a refusal at these stages comes before any confirmation is built.
  for (const auto& c : cases) {
    SendPreparation p = PrepareSend(c.request);
    ASSERT_TRUE(p.Refused()) << c.request.messageText;
    EXPECT_EQ(p.prompts.size(), 1u) << c.refusal.text;
    EXPECT_EQ(*p.Refusal(), c.refusal);
  }
}

// The four-byte character has no GBK form, so the refusal quotes it back and sends focus to the
// message box.
TEST(SendingChecks, TextGbkCannotCarryIsRefusedNamingTheCharacter) {
  SendPreparation p = PrepareSend(Request("10", kTwoNumbers, "生日快乐\xF0\x9F\x8E\x82"));
  ASSERT_TRUE(p.Refused());
  EXPECT_EQ(p.Refusal()->title, "提示信息...");
  EXPECT_EQ(p.Refusal()->text,
            "短信内容包含无法发送的字符\"\xF0\x9F\x8E\x82\"，请删除或改用其他文字后重新填写");
  EXPECT_EQ(p.Refusal()->focus, SendField::Message);
}

// Charge is parts times recipients: 1 × 2 = 2, and a balance equal to the charge passes.
TEST(SendingChecks, UnitLongTextAsksOnlyForConfirmation) {
  SendPreparation p = PrepareSend(Request("2", kTwoNumbers, std::string(70, 'a')));
  EXPECT_FALSE(p.Refused());
  EXPECT_EQ(Texts(p), std::vector<std::string>{kConfirmTwoByOne});
  EXPECT_EQ(p.prompts[0].title, "提示");
  EXPECT_EQ(p.prompts[0].buttons, BoxButtons::OkCancel);
  EXPECT_EQ(p.parts, 1);
  EXPECT_EQ(p.charge, 2); // balance exactly P x N is enough
  EXPECT_EQ(p.recipients, (std::vector<std::string>{"13812345678", "13912345678"}));
}

// A number given more than once goes out (and is charged) once; the
// confirmation says how many repeats were left out.
TEST(SendingChecks, RepeatedNumbersAreSentOnceAndTheConfirmationSaysSo) {
  struct Case {
    const char* box;
    std::vector<std::string> recipients;
    const char* confirmation;
  };
  // Semicolons, line breaks, full-width commas and spaces all separate numbers. In the second box,
  // five entries hold two distinct numbers, so three repeats are reported. The charge follows the
  // distinct count.
  const Case cases[] = {
      {"13812345678;13912345678", {"13812345678", "13912345678"}, kConfirmTwoByOne.c_str()},
      {"13812345678;13912345678;13812345678\n13812345678，13912345678",
       {"13812345678", "13912345678"},
       "本次发送短信条数:=1,用户数量:=2\n重复的号码3个已略去，每个号码只发送一次\n\n您真的要发送此条短信？"},
      {"13912345678 13912345678",
       {"13912345678"},
       "本次发送短信条数:=1,用户数量:=1\n重复的号码1个已略去，每个号码只发送一次\n\n您真的要发送此条短信？"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    SendPreparation p = PrepareSend(Request("2", c.box, "hi"));
    ASSERT_FALSE(p.Refused());
    EXPECT_EQ(p.recipients, c.recipients);
    EXPECT_EQ(Texts(p), std::vector<std::string>{c.confirmation});
    EXPECT_EQ(p.charge, static_cast<std::int64_t>(c.recipients.size()));
    EXPECT_EQ(p.Job().recipients, c.recipients);
  }
}

// The split question comes before the confirmation. With 2 parts for 2 numbers the charge is 4.
TEST(SendingChecks, LongerTextAsksToSplitAndTrailingBlanksCount) {
  // 70 letters and two trailing blanks: L = 72 although the counter shows 70.
  SendPreparation p = PrepareSend(Request("4", kTwoNumbers, std::string(70, 'a') + "  "));
  ASSERT_FALSE(p.Refused());
  ASSERT_EQ(p.prompts.size(), 2u);
  EXPECT_EQ(p.prompts[0].title, "警告");
  EXPECT_EQ(p.prompts[0].text, "信息内容长度已经大于70个汉字\n\n如果您想自动分成多条短消息，请单击“确定”\n\n"
                               "如果您想再压缩一下短信内容，请单击“取消”");
  EXPECT_EQ(p.prompts[0].focus, SendField::Message);
  EXPECT_EQ(p.prompts[1].text, "本次发送短信条数:=2,用户数量:=2\n\n您真的要发送此条短信？");
  EXPECT_EQ(p.length, 72u);
  EXPECT_EQ(p.charge, 4);
}

// A lone LF is sent as CRLF and counts twice: 3 + 2 + 3 = 8.
TEST(SendingChecks, LineBreaksAreSentAsCrLfAndCountTwo) {
  SendPreparation p = PrepareSend(Request("10", kTwoNumbers, "第一行\n第二行"));
  EXPECT_EQ(p.messageText, "第一行\r\n第二行");
  EXPECT_EQ(p.length, 8u);
}

// 140 letters split 67 per part give 3 parts. Times 2 numbers that is 6, above the balance of 5,
// so the refusal comes last, after both questions, and quotes both figures.
TEST(SendingChecks, MaxLengthTextIsAcceptedAndBalanceShortIsRefusedAfterTheQuestion) {
  SendPreparation p = PrepareSend(Request("5", kTwoNumbers, std::string(140, 'a')));
  ASSERT_TRUE(p.Refused());
  ASSERT_EQ(p.prompts.size(), 3u); // split question, confirmation, refusal
  EXPECT_TRUE(p.prompts[1].question);
  EXPECT_EQ(p.Refusal()->text, "您的账户余额不足，请充值! 当前你的短信余额为：5条，此次短信发送需扣费6条。");
  EXPECT_EQ(p.Refusal()->focus, SendField::Numbers);
  EXPECT_EQ(p.parts, 3); // ceil(140 / 67)
}

// For a timed send, the moment question is the final prompt, and answering it drops the reply
// link.
TEST(SendingChecks, TimedSendAsksForTheMomentLast) {
  SendRequest r = Request("10", kTwoNumbers, "hi");
  r.timed = true;
  r.sendTime = FromLocal(2031, 3, 5, 14, 7, 9);
  SendPreparation p = PrepareSend(r);
  ASSERT_EQ(p.prompts.size(), 2u);
  const SendPrompt& q = p.prompts[1];
  EXPECT_TRUE(q.question);
  EXPECT_TRUE(q.dropsReply);
  EXPECT_EQ(q.title, "警告");
  EXPECT_EQ(q.buttons, BoxButtons::YesNo);
  EXPECT_EQ(q.text, "这条信息真的要设定在下面时间：\n\n2031年03月05日 14:07:09    发送？");
  // An untimed job keeps the inbox row it answers, while a timed job carries none.
  SendJob job = p.Job("{JSDX-ROW}");
  EXPECT_TRUE(job.timed);
  EXPECT_FALSE(job.replyGuid); // a timed send never marks the inbox row
  EXPECT_EQ(PrepareSend(Request("10", kTwoNumbers, "hi")).Job("{JSDX-ROW}").replyGuid, "{JSDX-ROW}");
}

TEST(SendingChecks, SendMomentTakesTheDayOfOnePickerAndTheTimeOfTheOther) {
  TimePoint day = FromLocal(2031, 12, 31, 23, 59, 59);
  TimePoint time = FromLocal(2000, 1, 1, 8, 5, 7);
  // The date 2031-12-31 comes from the first point and 08:05:07 from the second. The other parts
  // of each point are ignored.
  EXPECT_EQ(FormatDateTime(CombineDateAndTime(day, time)), "2031-12-31 08:05:07");
}

// 80 letters make the split question the first prompt. Declining it stops the walk there and
// returns focus to the message.
TEST(SendingChecks, WalkStopsAtTheFirstDeclineOrRefusal) {
  SendPreparation split = PrepareSend(Request("10", kTwoNumbers, std::string(80, 'a')));
  std::vector<std::string> shown;
  auto declineFirst = [&](const SendPrompt& p) {
    shown.push_back(p.text);
    return false;
  };
  SendDecision d = WalkPrompts(split, declineFirst);
  EXPECT_FALSE(d.proceed);
  EXPECT_EQ(d.focus, SendField::Message);
  EXPECT_EQ(shown.size(), 1u);

  auto acceptAll = [](const SendPrompt&) { return true; };
  EXPECT_TRUE(WalkPrompts(split, acceptAll).proceed);
  // A balance of 1 against two numbers is refused even when every question is accepted, and focus
  // goes to the number box.
  SendDecision refused = WalkPrompts(PrepareSend(Request("1", kTwoNumbers, "hi")), acceptAll);
  EXPECT_FALSE(refused.proceed);
  EXPECT_EQ(refused.focus, SendField::Numbers);
}

TEST(SendingChecks, BalanceValueReadsWholeNumbersOnly) {
  // Surrounding blanks and a sign are accepted. An empty text, a fraction or a trailing unit
  // yields no value.
  EXPECT_EQ(BalanceValue(" 250 "), 250);
  EXPECT_EQ(BalanceValue("-1"), -1);
  EXPECT_FALSE(BalanceValue(""));
  EXPECT_FALSE(BalanceValue("12.5"));
  EXPECT_FALSE(BalanceValue("12条"));
}

} // namespace
} // namespace smevo
