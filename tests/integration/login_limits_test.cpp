// The account limits a login reply carries are used for counting and
// batching: a reply whose limits those rules cannot work with is refused as
// unreadable, and the limits in force stay.
#include <gtest/gtest.h>

#include <string>

#include "app/error.h"
#include "app/globals.h"
#include "gateway_sim.h"
#include "services/session.h"
#include "test_support.h"

namespace smevo {
namespace {

TEST(LoginLimits, ParseLimitTable) {
  struct Case {
    const char* text;
    int minimum;
    int expected; // -1: refused
  } cases[] = {{"70", 4, 70}, {"+70", 4, 70},         {"4", 4, 4},           {"3", 4, -1},    {"0", 1, -1},
               {"-5", 1, -1}, {"-2147483648", 4, -1}, {"2147483648", 1, -1}, {"many", 1, -1}, {"", 1, -1},
               {"1", 1, 1}};
  for (const auto& c : cases) {
    if (c.expected < 0)
      EXPECT_THROW(ParseLimit(c.text, c.minimum), FormatError) << c.text;
    else
      EXPECT_EQ(ParseLimit(c.text, c.minimum), c.expected) << c.text;
  }
}

// A login reply with status "0" and the given limit texts, as a gateway
// would send it.
std::string LoginReply(const std::string& maxSms, const std::string& unit, const std::string& maxUsers) {
  return "<?xml version=\"1.0\" encoding=\"gbk\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<SendAuthUserRsp xmlns=\"http://tempuri.org/vlimserver/\"><StatusCode>0</StatusCode>"
         "<StatusText>ok</StatusText><SMSCount>80</SMSCount><MMSCount>0</MMSCount>"
         "<MaxSMSlength>" +
         maxSms + "</MaxSMSlength><UnitSMSlength>" + unit + "</UnitSMSlength><MaxUserCount>" + maxUsers +
         "</MaxUserCount><UserSepartor>;</UserSepartor></SendAuthUserRsp></soap:Body></soap:Envelope>";
}

TEST(LoginLimits, ALoginWithUnusableLimitsChangesNoLimit) {
  test::TempHome home;
  test::GatewaySim sim;
  sim.CreateAccount();
  sim.PointSettingsAt();
  struct Case {
    const char *maxSms, *unit, *maxUsers;
  } cases[] = {{"500", "-2147483648", "100"}, {"500", "2", "100"}, {"500", "70", "0"}, {"0", "70", "100"}};
  for (const auto& c : cases) {
    sim.Inject("raw", 1, 0, LoginReply(c.maxSms, c.unit, c.maxUsers));
    AccountLimits = AccountLimitsT{70, 70, 100};
    EXPECT_THROW(LoginAndApply("demo", "secret", std::nullopt), FormatError) << c.unit;
    EXPECT_EQ(AccountLimits.Get(), (AccountLimitsT{70, 70, 100}));
  }
  EXPECT_EQ(LoginAndApply("demo", "secret", std::nullopt).StatusCode, "0");
  EXPECT_EQ(AccountLimits.Get(), (AccountLimitsT{500, 70, 100}));
}

} // namespace
} // namespace smevo
