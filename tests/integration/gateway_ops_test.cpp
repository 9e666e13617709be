// The six gateway operations and the signature-position call over real
// loopback HTTP against the gateway stand-in, including injected faults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "app/datetime.h"
#include "app/error.h"
#include "app/globals.h"
#include "app/utils.h"
#include "gateway/envelope.h"
#include "gateway/gateway.h"
#include "gateway/signature_service.h"
#include "gateway/transport.h"
#include "gateway_sim.h"
#include "test_support.h"

namespace smevo {
namespace {

class GatewayOps : public ::testing::Test {
protected:
  // Runs before every test: the default account plus the login globals give the "demo"/"secret"
  // login that RunOp and most tests sign with. The default balance of 1000 is what the balance
  // checks count down from.
  void SetUp() override {
    sim_.CreateAccount();
    sim_.PointSettingsAt();
    LoginName = std::string("demo");
    LoginPassword = std::string("secret");
  }
  // The listener lambdas capture test locals by reference, so they are cleared here before those
  // locals go out of scope.
  void TearDown() override { SetBalanceListener({}); }

  // The request the stand-in received last.
  nlohmann::json LastRequest() const {
    // An empty log gives a null JSON value rather than calling back() on an empty array.
    nlohmann::json requests = sim_.Requests()["requests"];
    return requests.empty() ? nlohmann::json() : requests.back();
  }

  test::TempHome home_;
  test::GatewaySim sim_;
};

TEST_F(GatewayOps, SendAuthUserReturnsAccountAndLimits) {
  // Replaces the default account with one whose limits differ from the defaults, so each field of
  // the reply can be matched to the value set here.
  sim_.CreateAccount({.user = "测试",
                      .password = "密码",
                      .balance = 321,
                      .mms = 4,
                      .maxSmsLength = 300,
                      .unitSmsLength = 67,
                      .maxUserCount = 50,
                      .separator = ","});
  TSendAuthUserRsp rsp = SendAuthUser("测试", "密码");
  EXPECT_EQ(rsp.StatusCode, "0");
  EXPECT_FALSE(rsp.StatusText.empty());
  EXPECT_EQ(rsp.SMSCount, "321");
  EXPECT_EQ(rsp.MMSCount, "4");
  EXPECT_EQ(rsp.MaxSMSlength, "300");
  EXPECT_EQ(rsp.UnitSMSlength, "67");
  EXPECT_EQ(rsp.MaxUserCount, "50");
  EXPECT_EQ(rsp.UserSepartor, ",");

  TSendAuthUserRsp wrong = SendAuthUser("测试", "wrong");
  EXPECT_NE(wrong.StatusCode, "0");
  EXPECT_FALSE(wrong.StatusCode.empty());
  EXPECT_FALSE(wrong.StatusText.empty());
}

TEST_F(GatewayOps, RequestsOnTheWireByteForByte) {
  // A fixed minute: the stand-in is told to accept any time stamp.
  sim_.SetTimestampTolerance(-1);
  // The client's clock is fixed, so the TimeStamp field is predictable. 14:07:30 on 2009-03-05
  // becomes "200903051407"; the seconds are dropped.
  SetClock([] { return FromLocal(2009, 3, 5, 14, 7, 30); });
  sim_.CreateAccount({.user = "测试", .password = "密码"});
  LoginName = std::string("测试");
  LoginPassword = std::string("密码");
  // The common prefix of both SOAP bodies below, pinned to the exact bytes, with no white space
  // between the parts.
  const std::string head = "<?xml version=\"1.0\" encoding=\"gbk\"?>"
                           "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                           " xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
  // 测试 = B2E2CAD4, 测试短信 = B2E2CAD4B6CCD0C5 in GBK; the key is MD5("B2E2CAD4200903051407" + GBK 密码).
  const std::string signedPart = "<UserName>\xB2\xE2\xCA\xD4</UserName><TimeStamp>200903051407</TimeStamp>"
                                 "<AuthKey>1aca885ab2f0f6ee76932f87e5908020</AuthKey>";

  EXPECT_EQ(SendSMS("13800138000", "测试短信", "{ID-1}").StatusCode, "0");
  nlohmann::json sent = LastRequest();
  // The SOAPAction value is the namespace followed directly by the operation name, inside literal
  // double quotes.
  EXPECT_EQ(sent["soap_action"], "\"http://tempuri.org/vlimserver/SendSMSReq\"");
  EXPECT_EQ(sent["content_type"], "text/xml;charset=gbk");
  // Compared as hex, so a mismatch shows exactly which bytes differ.
  EXPECT_EQ(sent["body_hex"],
            HexEncode(head + "<SendSMSReq xmlns=\"http://tempuri.org/vlimserver/\">" + signedPart +
                          "<MobileNumber>13800138000</MobileNumber>"
                          "<MsgContent>\xB2\xE2\xCA\xD4\xB6\xCC\xD0\xC5</MsgContent>"
                          "<MsgIdentify>{ID-1}</MsgIdentify>"
                          "</SendSMSReq></soap:Body></soap:Envelope>",
                      0));

  std::vector<std::string> numbers, contents, times, codes;
  EXPECT_EQ(QuerySMSDelivery(numbers, contents, times, codes).StatusCode, "0");
  nlohmann::json query = LastRequest();
  EXPECT_EQ(query["soap_action"], "\"http://tempuri.org/vlimserver/QuerySMSDeliveryReq\"");
  // This request's opening tag has two spaces before xmlns and its closing tag has a space before
  // '>'. These bytes are pinned exactly as the client writes them.
  EXPECT_EQ(query["body_hex"],
            HexEncode(head + "<QuerySMSDeliveryReq  xmlns=\"http://tempuri.org/vlimserver/\">" + signedPart +
                          "</QuerySMSDeliveryReq ></soap:Body></soap:Envelope>",
                      0));

  // The timed send is a form post with the plain password and no AuthKey. Values are not
  // percent-encoded, and TimeStamp carries the scheduled send time rather than the clock.
  EXPECT_EQ(SubmitTimedSMS("13800138000", "测试短信", "{ID-2}", "200903061200").StatusCode, "0");
  nlohmann::json form = LastRequest();
  EXPECT_EQ(form["path"], "/vlimserver/sendSMS.do");
  EXPECT_EQ(form["content_type"], "application/x-www-form-urlencoded; charset=gbk");
  EXPECT_EQ(form["body_hex"],
            HexEncode("UserName=\xB2\xE2\xCA\xD4&Password=\xC3\xDC\xC2\xEB"
                      "&MobileNumber=13800138000&MsgContent=\xB2\xE2\xCA\xD4\xB6\xCC\xD0\xC5"
                      "&MsgIdentify={ID-2}&TimeStamp=200903061200",
                      0));

  // An empty second argument goes out as an empty "TimeStamp=" at the end of the body.
  EXPECT_EQ(CancelTimedSMS("{ID-2}", "").StatusCode, "0");
  nlohmann::json cancel = LastRequest();
  EXPECT_EQ(cancel["path"], "/vlimserver/cancelSms.do");
  EXPECT_EQ(
      cancel["body_hex"],
      HexEncode("UserName=\xB2\xE2\xCA\xD4&Password=\xC3\xDC\xC2\xEB&MsgIdentify={ID-2}&TimeStamp=", 0));
}

TEST_F(GatewayOps, SetPasswordSignsWithTheOldPassword) {
  TSetPasswordRsp wrong = SetPassword("not-it", "newpw");
  EXPECT_NE(wrong.StatusCode, "0");
  EXPECT_EQ(sim_.Account()["password"], "secret");

  TSetPasswordRsp rsp = SetPassword("secret", "newpw");
  EXPECT_EQ(rsp.StatusCode, "0");
  EXPECT_EQ(sim_.Account()["password"], "newpw");
}

TEST_F(GatewayOps, SendSmsUpdatesBalanceAndNotifiesWhateverTheStatus) {
  std::vector<std::string> notified;
  // Records every balance the client publishes. The listener must fire for the refusal as well as
  // for the accepted send.
  SetBalanceListener([&](const std::string& balance) { notified.push_back(balance); });

  TSendSMSRsp ok = SendSMS("13800138000;13900139000", "你好", "{A}");
  EXPECT_EQ(ok.StatusCode, "0");
  EXPECT_EQ(ok.SMSCount, "998");
  EXPECT_EQ(Balance.Get(), "998");
  ASSERT_EQ(sim_.Sent()["messages"].size(), 1u);
  EXPECT_EQ(sim_.Sent()["messages"][0]["content"], "你好");

  // Resets demo to a balance of 1. The same two-number send needs 2 and is refused, but the reply
  // still carries balance 1, which the client stores and reports.
  sim_.CreateAccount({.balance = 1});
  TSendSMSRsp refused = SendSMS("13800138000;13900139000", "你好", "{B}");
  EXPECT_NE(refused.StatusCode, "0");
  // Not -1: the refusal is the gateway's own status, not the code the client gives an unreadable
  // reply.
  EXPECT_NE(refused.StatusCode, "-1");
  EXPECT_FALSE(refused.StatusText.empty());
  EXPECT_EQ(Balance.Get(), "1");
  EXPECT_EQ(notified, (std::vector<std::string>{"998", "1"}));
}

TEST_F(GatewayOps, QuerySmsDeliveryReturnsQueuedMessagesInOrder) {
  std::vector<std::string> numbers, contents, times, codes;
  // With nothing queued the query succeeds with a count of 0 and leaves the vectors empty.
  TSMSDelivery none = QuerySMSDelivery(numbers, contents, times, codes);
  EXPECT_EQ(none.StatusCode, "0");
  EXPECT_EQ(none.Count, 0);
  EXPECT_TRUE(numbers.empty());

  // The four vectors are parallel: index i of each one belongs to the same inbound message.
  sim_.Inbound("demo", "13800000001", "一", "2009-03-05 10:00:00", "10657");
  TSMSDelivery one = QuerySMSDelivery(numbers, contents, times, codes);
  EXPECT_EQ(one.Count, 1);
  EXPECT_EQ(numbers, std::vector<std::string>{"13800000001"});
  EXPECT_EQ(contents, std::vector<std::string>{"一"});
  EXPECT_EQ(times, std::vector<std::string>{"2009-03-05 10:00:00"});
  EXPECT_EQ(codes, std::vector<std::string>{"10657"});

  // Cleared so that the next comparison covers only the three messages queued below.
  numbers.clear(), contents.clear(), times.clear(), codes.clear();
  // Queued without a time or code; only the sizes of those vectors are checked.
  sim_.Inbound("demo", "13800000002", "二");
  sim_.Inbound("demo", "13800000003", "三");
  sim_.Inbound("demo", "13800000004", "四");
  TSMSDelivery three = QuerySMSDelivery(numbers, contents, times, codes);
  EXPECT_EQ(three.StatusCode, "0");
  EXPECT_EQ(three.Count, 3);
  EXPECT_EQ(numbers, (std::vector<std::string>{"13800000002", "13800000003", "13800000004"}));
  EXPECT_EQ(contents, (std::vector<std::string>{"二", "三", "四"}));
  EXPECT_EQ(times.size(), 3u);
  EXPECT_EQ(codes.size(), 3u);
}

TEST_F(GatewayOps, QuerySmsDeliveryPassesOverMalformedMessageNodes) {
  // A one-off raw reply. The second Message has only one child, and a comment and stray text sit
  // between the nodes. Only the two complete messages, 1 and 3, may come back. Children are read
  // by position, since their names here are arbitrary letters.
  sim_.Inject(
      "raw", 1, 0,
      "<?xml version=\"1.0\" encoding=\"gbk\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><QuerySMSDeliveryRsp "
      "xmlns=\"http://tempuri.org/vlimserver/\"><StatusCode>0</StatusCode><StatusText>成功</StatusText>"
      "<Delivery><Message><a>1</a><b>好</b><c>t</c><d>c</d></Message><Message><a>2</a></Message>"
      "<!-- note -->x<Message><a>3</a><b>b</b><c>t</c><d>c</d></Message></Delivery>"
      "</QuerySMSDeliveryRsp></soap:Body></soap:Envelope>");
  std::vector<std::string> numbers, contents, times, codes;
  TSMSDelivery rsp = QuerySMSDelivery(numbers, contents, times, codes);
  EXPECT_EQ(rsp.StatusCode, "0");
  EXPECT_EQ(rsp.StatusText, "成功");
  EXPECT_EQ(rsp.Count, 2);
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(contents, (std::vector<std::string>{"好", "b"}));
}

TEST_F(GatewayOps, TimedSmsSubmitAndCancel) {
  // For timed sends the client supplies the status text itself, chosen by whether the code is
  // success or not.
  TSendSMSRsp submitted = SubmitTimedSMS("13800138000", "定时", "{T1}", "203001011200");
  EXPECT_EQ(submitted.StatusCode, "0");
  EXPECT_EQ(submitted.StatusText, "定时短信提交成功");
  ASSERT_EQ(sim_.Timed()["timed"].size(), 1u);
  EXPECT_EQ(sim_.Timed()["timed"][0]["identify"], "{T1}");

  TSendSMSRsp cancelled = CancelTimedSMS("{T1}", "");
  EXPECT_EQ(cancelled.StatusCode, "0");
  EXPECT_EQ(cancelled.StatusText, "定时短信取消成功");
  EXPECT_TRUE(sim_.Timed()["timed"].empty());

  TSendSMSRsp unknown = CancelTimedSMS("{T1}", "");
  EXPECT_NE(unknown.StatusCode, "0");
  EXPECT_FALSE(unknown.StatusCode.empty());
  EXPECT_EQ(unknown.StatusText, "定时短信取消失败");

  LoginPassword = std::string("wrong");
  TSendSMSRsp refused = SubmitTimedSMS("13800138000", "定时", "{T2}", "203001011200");
  EXPECT_NE(refused.StatusCode, "0");
  EXPECT_EQ(refused.StatusText, "定时短信提交失败");

  LoginPassword = std::string("secret");
  // The injected body "0\r\n" is kept verbatim as the code. Because it is not exactly "0", the
  // client reports the submit as failed.
  sim_.Inject("form_body", 1, 0, "0\r\n");
  TSendSMSRsp lineBreak = SubmitTimedSMS("13800138000", "定时", "{T3}", "203001011200");
  EXPECT_EQ(lineBreak.StatusCode, "0\r\n");
  EXPECT_EQ(lineBreak.StatusText, "定时短信提交失败");
}

// ---- faults ----

enum class Op { Auth, Password, Send, Query, Submit, Cancel };

// The status code and text that every response type has, so that fault tests can loop over
// operations alike.
struct Outcome {
  std::string code, text;
};

// Runs one operation with arguments that suit the default account. The password change sets
// "secret" to itself so later calls still sign correctly. Cancel of "{F}" only succeeds after a
// Submit of "{F}".
Outcome RunOp(Op op) {
  std::vector<std::string> n, c, t, k;
  switch (op) {
  case Op::Auth: {
    auto r = SendAuthUser("demo", "secret");
    return {r.StatusCode, r.StatusText};
  }
  case Op::Password: {
    auto r = SetPassword("secret", "secret");
    return {r.StatusCode, r.StatusText};
  }
  case Op::Send: {
    auto r = SendSMS("13800138000", "x", "{F}");
    return {r.StatusCode, r.StatusText};
  }
  case Op::Query: {
    auto r = QuerySMSDelivery(n, c, t, k);
    return {r.StatusCode, r.StatusText};
  }
  case Op::Submit: {
    auto r = SubmitTimedSMS("13800138000", "x", "{F}", "203001011200");
    return {r.StatusCode, r.StatusText};
  }
  case Op::Cancel: {
    auto r = CancelTimedSMS("{F}", "");
    return {r.StatusCode, r.StatusText};
  }
  }
  // Reached only for a value outside the enumerators; it gives an empty Outcome.
  return {};
}

constexpr Op kSoapOps[] = {Op::Auth, Op::Password, Op::Send, Op::Query};
// All six operations: the four SOAP calls plus the two form posts.
constexpr Op kAllOps[] = {Op::Auth, Op::Password, Op::Send, Op::Query, Op::Submit, Op::Cancel};

// The network-failure text: a colon after the word for the login and the
// password change, none for the others, then the transport's own text.
void ExpectNetworkFailure(Op op, const Outcome& o) {
  // "-2" is the network-failure code for every operation.
  EXPECT_EQ(o.code, "-2");
  // For Auth the text must begin "网络异常:" and for Send "网络异常". What follows must be the transport's
  // text, non-empty and not opening with another colon.
  const std::string prefix = (op == Op::Auth || op == Op::Password) ? "网络异常:" : "网络异常";
  ASSERT_TRUE(o.text.starts_with(prefix)) << o.text;
  std::string rest = o.text.substr(prefix.size());
  EXPECT_FALSE(rest.empty()) << o.text;
  EXPECT_FALSE(rest.starts_with(":")) << o.text;
}

TEST_F(GatewayOps, HtmlReplyIsAnUnreadableBody) {
  // An HTML page cannot be parsed. The three SOAP calls say "应答包体错" and the query says "解析包体", all
  // with "-1".
  const std::pair<Op, Outcome> cases[] = {{Op::Auth, {"-1", "应答包体错"}},
                                          {Op::Password, {"-1", "应答包体错"}},
                                          {Op::Send, {"-1", "应答包体错"}},
                                          {Op::Query, {"-1", "解析包体"}}};
  // Preset so that any balance written from a faulted reply would show at the end.
  Balance = std::string("77");
  for (const auto& [op, expected] : cases) {
    sim_.Inject("html");
    Outcome o = RunOp(op);
    EXPECT_EQ(o.code, expected.code) << static_cast<int>(op);
    EXPECT_EQ(o.text, expected.text) << static_cast<int>(op);
  }
  EXPECT_EQ(Balance.Get(), "77");
}

TEST_F(GatewayOps, ReplyWithoutTheResponseElement) {
  // The two fault kinds reply with HTTP 200 but with no response element. The login still returns
  // limits, taken from AccountLimits (500 and 80 here), with an empty code and text. The password
  // change and send give "-1"; the query gives empty fields and a count of 0.
  AccountLimits = AccountLimitsT{500, 67, 80};
  Balance = std::string("77");
  for (const char* kind : {"no_response", "fault_200"}) {
    sim_.Inject(kind);
    TSendAuthUserRsp auth = SendAuthUser("demo", "secret");
    EXPECT_EQ(auth.StatusCode, "") << kind;
    EXPECT_EQ(auth.StatusText, "") << kind;
    EXPECT_EQ(auth.MaxSMSlength, "500") << kind;
    EXPECT_EQ(auth.MaxUserCount, "80") << kind;

    sim_.Inject(kind);
    TSetPasswordRsp password = SetPassword("secret", "secret");
    EXPECT_EQ(password.StatusCode, "-1") << kind;
    EXPECT_EQ(password.StatusText, "应答包体错") << kind;

    sim_.Inject(kind);
    TSendSMSRsp send = SendSMS("13800138000", "x", "{F}");
    EXPECT_EQ(send.StatusCode, "-1") << kind;
    EXPECT_EQ(send.StatusText, "应答包体错") << kind;

    sim_.Inject(kind);
    std::vector<std::string> n, c, t, k;
    TSMSDelivery query = QuerySMSDelivery(n, c, t, k);
    EXPECT_EQ(query.StatusCode, "") << kind;
    EXPECT_EQ(query.StatusText, "") << kind;
    EXPECT_EQ(query.Count, 0) << kind;
  }
  EXPECT_EQ(Balance.Get(), "77");
}

TEST_F(GatewayOps, ErrorStatusAndDroppedConnectionAreNetworkFailures) {
  // Both an HTTP error status and a connection closed without a reply count as network failures
  // for all six operations. Neither may touch the balance.
  Balance = std::string("77");
  for (Op op : kAllOps) {
    sim_.Inject("soap_fault");
    ExpectNetworkFailure(op, RunOp(op));
    sim_.Inject("drop");
    ExpectNetworkFailure(op, RunOp(op));
  }
  EXPECT_EQ(Balance.Get(), "77");
  // The comma operator runs Inject first, then RunOp. The text of a faulted send must include the
  // HTTP status 500.
  Outcome fault = (sim_.Inject("soap_fault"), RunOp(Op::Send));
  EXPECT_NE(fault.text.find("500"), std::string::npos) << fault.text;
}

TEST_F(GatewayOps, NoGatewayAddressIsANetworkFailure) {
  // With both addresses empty, every operation fails as a network failure before anything is sent:
  // the request log stays empty.
  GatewayUrl = std::string();
  GatewayFormUrl = std::string();
  for (Op op : kAllOps)
    ExpectNetworkFailure(op, RunOp(op));
  EXPECT_TRUE(sim_.Requests()["requests"].empty());
}

TEST_F(GatewayOps, SlowGatewayTimesOut) {
  // With a limit of 1, a reply held for 2500 ms fails on both the SOAP and the form path. With 10,
  // a 300 ms hold only delays the answer.
  GatewayTimeout = 1;
  for (Op op : {Op::Send, Op::Submit}) {
    // One request is held back for 2500 ms.
    sim_.Inject("delay", 1, 2500);
    ExpectNetworkFailure(op, RunOp(op));
  }
  // Within the limit the delay is just a wait.
  GatewayTimeout = 10;
  sim_.Inject("delay", 1, 300);
  EXPECT_EQ(RunOp(Op::Send).code, "0");
}

TEST_F(GatewayOps, ConcurrentSendsAllArriveAndChargeOnce) {
  // Twenty sends of one number each, so the account must end at 980 with twenty log entries and
  // twenty notifications.
  constexpr int kThreads = 4, kEach = 5;
  std::atomic<int> accepted{0};
  std::mutex seenMutex;
  std::vector<std::string> seen;
  // The listener is called from several threads at once, so it appends under a mutex.
  SetBalanceListener([&](const std::string& balance) {
    std::lock_guard lock(seenMutex);
    seen.push_back(balance);
  });
  {
    // The jthreads join when this block ends, so the checks below see every send finished.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i)
          if (SendSMS("13800138000", "并发", "{" + std::to_string(t) + "-" + std::to_string(i) + "}")
                  .StatusCode == "0")
            ++accepted;
      });
  }
  EXPECT_EQ(accepted, kThreads * kEach);
  EXPECT_EQ(sim_.Sent()["messages"].size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(sim_.Account()["balance"], 1000 - kThreads * kEach);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
  // Every reported value is one the gateway gave; the last write wins.
  int balance = std::stoi(Balance.Get());
  EXPECT_GE(balance, 1000 - kThreads * kEach);
  EXPECT_LT(balance, 1000);
}

// ---- connection reuse ----

// The client port of every request the stand-in logged, in order: requests
// on one connection share it.
std::vector<int> ClientPorts(const test::GatewaySim& sim) {
  // Each logged request carries the client's remote port. Equal ports mean one TCP connection.
  const nlohmann::json log = sim.Requests();
  std::vector<int> ports;
  for (const auto& request : log["requests"])
    ports.push_back(request["remote_port"].get<int>());
  return ports;
}

TEST_F(GatewayOps, RequestsOfAThreadShareOneConnection) {
  // A raw query envelope posted five times through the transport directly, below the gateway
  // operations.
  const std::string body = gateway::BuildEnvelopeFor(kDefaultNamespace, "QuerySMSDeliveryReq",
                                                     gateway::SignedFields("demo", "secret"));
  long opened = 0;
  for (int i = 0; i < 5; ++i) {
    gateway::HttpReply reply =
        gateway::HttpPost(sim_.Url(), gateway::kSoapContentType,
                          {gateway::SoapActionHeader(kDefaultNamespace, "QuerySMSDeliveryReq")}, body);
    ASSERT_FALSE(reply.Failed()) << reply.FailureText();
    // Only the first post opens a connection; the other four reuse it.
    EXPECT_EQ(reply.newConnections, i == 0 ? 1 : 0) << i;
    opened += reply.newConnections;
  }
  EXPECT_EQ(opened, 1);

  // The operations, SOAP and form posts alike, go on the same connection.
  EXPECT_EQ(RunOp(Op::Send).code, "0");
  EXPECT_EQ(RunOp(Op::Submit).code, "0");
  EXPECT_EQ(RunOp(Op::Cancel).code, "0");
  std::vector<int> ports = ClientPorts(sim_);
  // Five raw posts plus Send, Submit and Cancel make eight requests, all from one port.
  ASSERT_EQ(ports.size(), 8u);
  EXPECT_EQ(std::set<int>(ports.begin(), ports.end()).size(), 1u);

  // Another thread has a connection of its own.
  std::string other;
  // The thread is joined before other is read. Its request must arrive from a port different from
  // the first thread's.
  std::thread([&] { other = RunOp(Op::Send).code; }).join();
  EXPECT_EQ(other, "0");
  ports = ClientPorts(sim_);
  ASSERT_EQ(ports.size(), 9u);
  EXPECT_NE(ports[8], ports[0]);
}

// A reused connection that dies after the request went out is a network
// failure like any other: the request is not sent again behind the caller's
// back (the gateway may have taken it), and the next request opens a new
// connection.
TEST_F(GatewayOps, DropOnAReusedConnectionIsNotSentAgain) {
  for (Op op : {Op::Send, Op::Submit}) {
    // The logs start empty for each operation, so the counts below are 1, 2 and 3 requests.
    sim_.Reset();
    sim_.CreateAccount();
    ASSERT_EQ(RunOp(op).code, "0"); // opens the connection
    sim_.Inject("drop");
    ExpectNetworkFailure(op, RunOp(op));
    EXPECT_EQ(sim_.Requests()["requests"].size(), 2u) << static_cast<int>(op);
    EXPECT_EQ(sim_.Sent()["messages"].size(), 1u) << static_cast<int>(op);

    // The following request works and, as the ports show, goes over a new connection.
    EXPECT_EQ(RunOp(op).code, "0");
    std::vector<int> ports = ClientPorts(sim_);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[1], ports[0]); // the drop met the reused connection
    EXPECT_NE(ports[2], ports[1]);
    EXPECT_EQ(sim_.Sent()["messages"].size(), 2u);
  }
}

// A gateway closes a connection that stayed idle; the next request notices
// before sending and opens a new one: no failure.
TEST(GatewayConnection, ConnectionClosedByTheGatewayWhileIdleIsReplaced) {
  test::TempHome home;
  test::GatewaySim sim(SMEVO_GATEWAY_SIM, {"--keep-alive-timeout", "1"});
  sim.CreateAccount();
  sim.PointSettingsAt();
  LoginName = std::string("demo");
  LoginPassword = std::string("secret");
  EXPECT_EQ(RunOp(Op::Send).code, "0");
  std::this_thread::sleep_for(std::chrono::milliseconds(2200)); // well past the 1 s
  EXPECT_EQ(RunOp(Op::Send).code, "0");
  std::vector<int> ports = ClientPorts(sim);
  ASSERT_EQ(ports.size(), 2u);
  // A different port shows the closed connection was replaced, and both messages arrived.
  EXPECT_NE(ports[1], ports[0]);
  EXPECT_EQ(sim.Sent()["messages"].size(), 2u);
}

// ---- signature position ----

TEST_F(GatewayOps, SignaturePositionCall) {
  // A correct password with position "1" returns 1 and stores "1". A wrong password returns -1 and
  // leaves the stored value alone.
  EXPECT_EQ(SignatureServiceAtEndpoint().SetSignaturePosition("demo", "secret", "1"), 1);
  EXPECT_EQ(sim_.Account()["signature_position"], "1");
  nlohmann::json request = LastRequest();
  // This call uses a different namespace, joined to the operation with '#', and is sent as UTF-8
  // rather than GBK.
  EXPECT_EQ(request["soap_action"],
            std::string("\"") + kOtoNamespace + "#" + kSetSignaturePositionOperation + "\"");
  EXPECT_EQ(request["content_type"], "text/xml; charset=utf-8");

  EXPECT_EQ(SignatureServiceAtEndpoint().SetSignaturePosition("demo", "wrong", "0"), -1);
  EXPECT_EQ(sim_.Account()["signature_position"], "1");
}

TEST_F(GatewayOps, SignaturePositionFailuresRaiseSoapError) {
  // Captured first, so it can be checked that none of the three failures below changed the
  // position.
  const nlohmann::json before = sim_.Account()["signature_position"];
  // A SOAP fault must surface as a SoapError carrying the fault's text, rather than as a return
  // code.
  sim_.Inject("soap_fault");
  try {
    SignatureServiceAtEndpoint().SetSignaturePosition("demo", "secret", "1");
    ADD_FAILURE() << "no error for a SOAP fault";
  } catch (const SoapError& e) {
    EXPECT_EQ(ErrorTypeName(e), "SoapError");
    EXPECT_STREQ(e.what(), "服务器内部错误");
  }
  sim_.Inject("drop");
  // A dropped connection and an HTML page must raise SoapError as well.
  EXPECT_THROW(SignatureServiceAtEndpoint().SetSignaturePosition("demo", "secret", "1"), SoapError);
  sim_.Inject("html");
  EXPECT_THROW(SignatureServiceAtEndpoint().SetSignaturePosition("demo", "secret", "1"), SoapError);
  EXPECT_EQ(sim_.Account()["signature_position"], before);
}

} // namespace
} // namespace smevo
