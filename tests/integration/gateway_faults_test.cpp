// How the gateway client behaves when the gateway is missing or away: the
// operator is told what to set, every network failure reaches the day log
// under the operation's name, and a second stand-in cannot take a port in use.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/daylog.h"
#include "app/gbk.h"
#include "app/globals.h"
#include "app/utils.h"
#include "gateway/gateway.h"
#include "gateway_sim.h"
#include "test_support.h"

namespace smevo {
namespace {

std::string TodaysLog() {
  const LocalTime t = ToLocal(Now());
  return test::ReadFileBytes(DayLogPath(t.year, t.month, t.day));
}

TEST(GatewayFaults, MissingAddressNamesTheSettingsFileAndKey) {
  test::TempHome home;
  TSendSMSRsp rsp = SendSMS("13800000001", "x", NewGuid());
  EXPECT_EQ(rsp.StatusCode, "-2");
  EXPECT_NE(rsp.StatusText.find(home.Dir() + "MESSENGER.INI"), std::string::npos) << rsp.StatusText;
  EXPECT_NE(rsp.StatusText.find("G_URL"), std::string::npos);
  EXPECT_NE(rsp.StatusText.find("[MESSENGER_URL]"), std::string::npos);
}

TEST(GatewayFaults, EveryNetworkFailureIsLoggedWithTheOperation) {
  test::TempHome home;
  test::GatewaySim sim;
  sim.CreateAccount();
  sim.PointSettingsAt();
  LoginName = std::string("demo");
  LoginPassword = std::string("secret");
  sim.Stop();
  EXPECT_EQ(SendSMS("13800000001", "x", NewGuid()).StatusCode, "-2");
  std::vector<std::string> n, c, t, s;
  EXPECT_EQ(QuerySMSDelivery(n, c, t, s).StatusCode, "-2");
  EXPECT_EQ(SendAuthUser("demo", "secret").StatusCode, "-2");
  const std::string log = GbkToUtf8Lossy(TodaysLog());
  for (const char* op : {"SendSMS", "QuerySMSDelivery", "SendAuthUser"})
    EXPECT_NE(log.find(std::string("网关请求失败（") + op + "）"), std::string::npos) << op << "\n" << log;
  EXPECT_EQ(log.find("secret"), std::string::npos); // never the password
}

TEST(GatewayFaults, TheStandInRefusesAPortInUse) {
  test::GatewaySim sim;
  const std::string command = std::string("timeout 5 ") + SMEVO_GATEWAY_SIM + " --port " +
                              std::to_string(sim.Port()) + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1); // not 124: it did not listen beside the first one
}

} // namespace
} // namespace smevo
