// The gateway stand-in over real HTTP: requests are built by hand here and
// sent with libcurl, so the stand-in's protocol rules are checked without the
// client library's envelope and transport code. AuthKeys come from the
// client's ComputeAuthKey and from digests worked out beforehand, so the
// stand-in's own MD5 check is compared against two other sources.
#include <gtest/gtest.h>

#include <atomic>
#include <curl/curl.h>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/datetime.h"
#include "app/gbk.h"
#include "app/globals.h"
#include "app/utils.h"
#include "gateway/gateway.h"
#include "gateway_sim.h"

namespace smevo::test {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// code is libcurl's result for the transfer. status stays 0 when no HTTP response arrived, and
// contentType stays empty when the reply sent none.
struct HttpReply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string contentType;
  std::string body; // raw bytes
};

// libcurl write callback: appends each chunk. It returns the full byte count, because any other
// value makes libcurl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A new easy handle per call, freed on return, so each call sets up its own connection. The header
// list is freed only after the transfer, since libcurl reads it during curl_easy_perform.
HttpReply Post(const std::string& url, const std::string& body, const std::vector<std::string>& headers,
               long timeoutMs = 30000) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  curl_slist* list = nullptr;
  for (const auto& h : headers)
    list = curl_slist_append(list, h.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, &curl_slist_free_all);
  HttpReply reply;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Timeouts must not use signals, because several threads post at once in the concurrency test.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
  // The body size is given explicitly, so libcurl does not measure the body with strlen.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
  reply.code = curl_easy_perform(curl.get());
  // When the connection is dropped with no reply, the status stays 0 and code reports the failure.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  char* type = nullptr;
  // The string belongs to the easy handle, so it is copied before the handle is freed.
  curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type);
  if (type) reply.contentType = type;
  return reply;
}

// The request envelope as the client writes it: no white space between the
// parts, values unescaped, GBK.
std::string Envelope(const std::string& request, const Fields& fields) {
  // Only the delivery query gets two spaces before xmlns and " >" at its close, matching the
  // client's bytes.
  const bool query = request == "QuerySMSDeliveryReq";
  std::string xml = "<?xml version=\"1.0\" encoding=\"gbk\"?><soap:Envelope "
                    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
                    request + (query ? "  " : " ") + "xmlns=\"" + kDefaultNamespace + "\">";
  for (const auto& [name, value] : fields)
    xml += "<" + name + ">" + value + "</" + name + ">";
  xml += "</" + request + (query ? " >" : ">") + "</soap:Body></soap:Envelope>";
  // The whole envelope, values included, is converted to GBK.
  return Utf8ToGbk(xml);
}

std::string SoapAction(const std::string& request) {
  // The header value is the namespace followed directly by the operation, in literal double
  // quotes.
  return std::string("SOAPAction: \"") + kDefaultNamespace + request + "\"";
}

// A parsed reply (GBK → UTF-8); Value() is the text of the first element of
// that name anywhere, or "<absent>".
struct Xml {
  // The reply is converted to UTF-8 first and parsed as UTF-8, so the gbk declaration in the text
  // does not steer pugixml. ok is false for a body that is not XML, such as the HTML fault. text
  // is kept for failure messages.
  explicit Xml(const std::string& gbk) {
    text = GbkToUtf8(gbk);
    ok = static_cast<bool>(
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
  }
  pugi::xml_node Find(const std::string& name) const {
    // find_node searches the whole tree depth first and returns the first match. Names are
    // compared with their prefix, so "soap:Fault" matches the prefixed element.
    return doc.find_node([&](const pugi::xml_node& n) { return name == n.name(); });
  }
  std::string Value(const std::string& name) const {
    pugi::xml_node node = Find(name);
    // "<absent>" tells a missing element apart from an element whose text is empty.
    return node ? node.text().get() : "<absent>";
  }
  std::string text;
  pugi::xml_document doc;
  bool ok = false;
};

class GatewaySimTest : public ::testing::Test {
protected:
  GatewaySimTest() = default;
  // A stand-in started with extra command-line options.
  explicit GatewaySimTest(std::vector<std::string> options) : sim(SMEVO_GATEWAY_SIM, std::move(options)) {}

  void SetUp() override { sim.CreateAccount(); }

  HttpReply Soap(const std::string& request, const Fields& fields, long timeoutMs = 30000) {
    // All SOAP requests are posted to the service URL with the SOAPAction header and the GBK
    // content type.
    return Post(sim.Url(), Envelope(request, fields),
                {SoapAction(request), "Content-Type: text/xml;charset=gbk"}, timeoutMs);
  }

  // A request signed now with the given password; extra fields follow the
  // three signing fields.
  HttpReply Signed(const std::string& request, const std::string& user, const std::string& password,
                   const Fields& extra = {}) {
    // One stamp is both sent and signed, so a minute boundary between the two calls cannot break
    // the key.
    std::string stamp = MinuteTimestamp();
    Fields fields{
        {"UserName", user}, {"TimeStamp", stamp}, {"AuthKey", ComputeAuthKey(user, stamp, password)}};
    fields.insert(fields.end(), extra.begin(), extra.end());
    return Soap(request, fields);
  }

  Xml SendSms(const std::string& numbers, const std::string& content, const std::string& id = "{ID}") {
    // Refusals still arrive as HTTP 200 with a status code in the body. That is why 200 is
    // expected for every send, accepted or not.
    HttpReply reply = Signed("SendSMSReq", "demo", "secret",
                             {{"MobileNumber", numbers}, {"MsgContent", content}, {"MsgIdentify", id}});
    EXPECT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(reply.status, 200);
    return Xml(reply.body);
  }

  HttpReply Form(const std::string& path, const std::string& utf8Body) {
    // Form bodies are sent to BaseUrl() plus the path, converted to GBK and not percent-encoded.
    return Post(sim.BaseUrl() + path, Utf8ToGbk(utf8Body),
                {"Content-Type: application/x-www-form-urlencoded; charset=gbk"});
  }

  std::int64_t Balance(const std::string& user = "demo") {
    return sim.Account(user)["balance"].get<std::int64_t>();
  }

  GatewaySim sim;
};

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

TEST_F(GatewaySimTest, LoginAnswersWithTheAccountsLimitsInGbk) {
  // A Chinese user and a full-width separator check that GBK carries both ways.
  SimAccount account;
  account.user = "测试用户";
  account.password = "密码1";
  account.balance = 321;
  account.mms = 7;
  account.maxSmsLength = 300;
  account.unitSmsLength = 67;
  account.maxUserCount = 50;
  account.separator = "，";
  sim.CreateAccount(account);

  HttpReply reply = Signed("SendAuthUserReq", "测试用户", "密码1");
  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "text/xml; charset=gbk");
  // rfind with position 0 checks that the body starts with the gbk declaration.
  EXPECT_EQ(reply.body.rfind("<?xml version=\"1.0\" encoding=\"gbk\"?>", 0), 0u);
  Xml xml(reply.body);
  ASSERT_TRUE(xml.ok) << xml.text;
  pugi::xml_node response = xml.Find("SendAuthUserRsp");
  ASSERT_TRUE(response);
  // The response element carries the default namespace as its xmlns attribute.
  EXPECT_STREQ(response.attribute("xmlns").value(), kDefaultNamespace);
  EXPECT_EQ(xml.Value("StatusCode"), "0");
  EXPECT_EQ(xml.Value("StatusText"), "成功");
  EXPECT_EQ(xml.Value("SMSCount"), "321");
  EXPECT_EQ(xml.Value("MMSCount"), "7");
  EXPECT_EQ(xml.Value("MaxSMSlength"), "300");
  EXPECT_EQ(xml.Value("UnitSMSlength"), "67");
  EXPECT_EQ(xml.Value("MaxUserCount"), "50");
  EXPECT_EQ(xml.Value("UserSepartor"), "，");
}

TEST_F(GatewaySimTest, SignatureMatchesDigestsWorkedOutBeforehand) {
  // The digests were computed outside the program (md5sum over the GBK
  // bytes), so the stamp must be accepted whatever the clock says.
  sim.SetTimestampTolerance(-1);
  SimAccount latin;
  latin.user = "abc";
  sim.CreateAccount(latin);
  SimAccount chinese;
  chinese.user = "测试";
  chinese.password = "密码";
  sim.CreateAccount(chinese);

  struct Case {
    std::string user, stamp, key, expected;
  } cases[] = {
      {"abc", "202401011200", "fe12f2c65405e6055851303d63d58cce", "0"},
      {"测试", "202401011200", "d5336f1386fa7a9bf583ec3b4dba6098", "0"},
      {"abc", "202401011201", "fe12f2c65405e6055851303d63d58cce", "-10"}, // stamp is signed too
      {"abc", "202401011200", "FE12F2C65405E6055851303D63D58CCE", "-10"}, // lower-case hex only
  };
  for (const auto& c : cases) {
    // The third case reuses the first key with the stamp one minute later, and the fourth uses the
    // same key in upper case; both are refused with "-10".
    Xml xml(Soap("SendAuthUserReq", {{"UserName", c.user}, {"TimeStamp", c.stamp}, {"AuthKey", c.key}}).body);
    EXPECT_EQ(xml.Value("StatusCode"), c.expected) << c.user << " " << c.stamp << " " << c.key;
  }
}

TEST_F(GatewaySimTest, LoginRefusalsCarryAChineseReasonAndNoLimits) {
  std::string now = MinuteTimestamp();
  // A stamp two hours old, formatted like MinuteTimestamp as 12 digits.
  auto tp = Now() - std::chrono::hours(2);
  auto lt = ToLocal(tp);
  // Twelve digits plus the terminating NUL fit in 16 bytes.
  char stale[16];
  std::snprintf(stale, sizeof stale, "%04d%02d%02d%02d%02d", lt.year, lt.month, lt.day, lt.hour, lt.minute);
  struct Case {
    const char* what;
    std::string user, stamp, key, code, text;
  } cases[] = {
      {"wrong password", "demo", now, ComputeAuthKey("demo", now, "wrong"), "-10", "用户名或密码错误"},
      {"unknown user", "nobody", now, ComputeAuthKey("nobody", now, "secret"), "-10", "用户名或密码错误"},
      {"stale stamp", "demo", stale, ComputeAuthKey("demo", stale, "secret"), "-11", "时间戳错误或已过期"},
      {"malformed stamp", "demo", "2024-01-01", ComputeAuthKey("demo", "2024-01-01", "secret"), "-11",
       "时间戳错误或已过期"},
      {"no key", "demo", now, "", "-12", "请求参数不完整"},
  };
  // Each refusal is a well-formed SendAuthUserRsp with a code and a Chinese text, but with none of
  // the account's limits.
  for (const auto& c : cases) {
    Xml xml(Soap("SendAuthUserReq", {{"UserName", c.user}, {"TimeStamp", c.stamp}, {"AuthKey", c.key}}).body);
    ASSERT_TRUE(xml.ok) << c.what;
    EXPECT_TRUE(xml.Find("SendAuthUserRsp")) << c.what;
    EXPECT_EQ(xml.Value("StatusCode"), c.code) << c.what;
    EXPECT_EQ(xml.Value("StatusText"), c.text) << c.what;
    EXPECT_EQ(xml.Value("SMSCount"), "<absent>") << c.what;
    EXPECT_EQ(xml.Value("MaxUserCount"), "<absent>") << c.what;
  }
}

TEST_F(GatewaySimTest, MalformedRequestsGetASoapFault) {
  std::string stamp = MinuteTimestamp();
  Fields fields{
      {"UserName", "demo"}, {"TimeStamp", stamp}, {"AuthKey", ComputeAuthKey("demo", stamp, "secret")}};
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> headers;
  } cases[] = {
      {"unknown action", Envelope("SendAuthUserReq", fields), {"SOAPAction: \"urn:other#SendAuthUserReq\""}},
      {"no action", Envelope("SendAuthUserReq", fields), {}},
      {"not XML", "<soap:Envelope><a>", {SoapAction("SendAuthUserReq")}},
      {"action and body disagree", Envelope("SendSMSReq", fields), {SoapAction("SendAuthUserReq")}},
  };
  for (const auto& c : cases) {
    HttpReply reply = Post(sim.Url(), c.body, c.headers);
    EXPECT_EQ(reply.status, 500) << c.what;
    Xml xml(reply.body);
    EXPECT_TRUE(xml.ok && xml.Find("soap:Fault")) << c.what << ": " << xml.text;
  }
}

TEST_F(GatewaySimTest, SendChargesPartsTimesNumbers) {
  const std::string numbers = "13800000001;13800000002;13800000003";
  // The cases fit one rule: up to 70 characters is one part, and longer texts take parts of 67. So
  // 71 and 134 characters are 2 parts and 135 is 3. Blanks at the ends are trimmed, and an inner
  // line break counts as 2: 35 + 2 + 34 = 71, so 2 parts.
  struct Case {
    std::string text;
    int parts;
  } cases[] = {
      {Repeat("短", 70), 1},
      {Repeat("短", 71), 2},
      {Repeat("a", 134), 2},
      {Repeat("信", 135), 3},
      {"  " + Repeat("短", 70) + "\r\n", 1},             // blanks around the text are not counted
      {Repeat("短", 35) + "\r\n" + Repeat("短", 34), 2}, // a line break inside counts 2
  };
  std::int64_t balance = 1000;
  for (const auto& c : cases) {
    Xml xml = SendSms(numbers, c.text);
    // Each send goes to three numbers, so it costs 3 times the parts. The 135-character case costs
    // 9, as its sent-log entry shows.
    balance -= 3 * c.parts;
    EXPECT_EQ(xml.Value("StatusCode"), "0") << c.parts;
    EXPECT_EQ(xml.Value("StatusText"), "提交成功");
    EXPECT_EQ(xml.Value("SMSCount"), std::to_string(balance)) << c.text;
    EXPECT_EQ(xml.Value("MMSCount"), "10");
    // Only accepted sends get a MessageID, and each one is different, as sent[0] and sent[1] show.
    EXPECT_NE(xml.Value("MessageID"), "");
  }
  EXPECT_EQ(Balance(), balance);

  nlohmann::json sent = sim.Sent()["messages"];
  ASSERT_EQ(sent.size(), std::size(cases));
  EXPECT_EQ(sent[0]["kind"], "sms");
  EXPECT_EQ(sent[0]["numbers"], nlohmann::json::array({"13800000001", "13800000002", "13800000003"}));
  EXPECT_EQ(sent[0]["content"], cases[0].text);
  EXPECT_EQ(sent[0]["identify"], "{ID}");
  EXPECT_EQ(sent[3]["parts"], 3);
  EXPECT_EQ(sent[3]["charged"], 9);
  EXPECT_EQ(sent[3]["status"], "0");
  EXPECT_NE(sent[0]["message_id"], sent[1]["message_id"]);
}

TEST_F(GatewaySimTest, SendRefusesWhatTheAccountCannotTake) {
  SimAccount account;
  // Balance 6, at most 3 numbers and at most 100 characters.
  account.balance = 6;
  account.maxUserCount = 3;
  account.maxSmsLength = 100;
  sim.CreateAccount(account);
  const std::string three = "13800000001;13800000002;13800000003";
  struct Case {
    const char* what;
    std::string numbers, text, code;
  } cases[] = {
      {"balance short", three, Repeat("a", 71), "-20"}, // 3 numbers x 2 parts = 6 would fit...
      {"too many numbers", three + ";13800000004", "hi", "-21"},
      {"too long", "13800000001", Repeat("长", 101), "-22"},
      {"bad number", "1380000000", "hi", "-23"},
      // The stand-in's own 11-digit rule, not the client's: eleven
      // characters that are not all digits, and twelve digits.
      {"letter in number", "1380000000a", "hi", "-23"},
      {"sign in number", "+8613800000", "hi", "-23"},
      {"twelve digits", "138000000012", "hi", "-23"},
      {"no number", ";", "hi", "-23"},
      {"empty text", "13800000001", " \r\n", "-24"},
  };
  // ...but first a send of 1 part to 1 number leaves 5.
  ASSERT_EQ(SendSms("13800000001", "hi").Value("SMSCount"), "5");
  for (const auto& c : cases) {
    Xml xml = SendSms(c.numbers, c.text);
    EXPECT_EQ(xml.Value("StatusCode"), c.code) << c.what;
    EXPECT_NE(xml.Value("StatusText"), "") << c.what;
    EXPECT_EQ(xml.Value("SMSCount"), "5") << c.what; // the balance is always reported
    // A refused send gets no MessageID.
    EXPECT_EQ(xml.Value("MessageID"), "") << c.what;
  }
  EXPECT_EQ(Balance(), 5);
  nlohmann::json sent = sim.Sent()["messages"];
  // Refusals are logged too, with their status and a charge of 0.
  ASSERT_EQ(sent.size(), 1 + std::size(cases));
  EXPECT_EQ(sent[1]["status"], "-20");
  EXPECT_EQ(sent[1]["status_text"], "余额不足");
  EXPECT_EQ(sent[1]["charged"], 0);

  // Exactly the balance is enough.
  Xml exact = SendSms("13800000001;13800000002;13800000003;", Repeat("b", 70)); // empty piece ignored
  EXPECT_EQ(exact.Value("StatusCode"), "0");
  Xml rest = SendSms("13800000001;13800000002", "b");
  EXPECT_EQ(rest.Value("StatusCode"), "0");
  EXPECT_EQ(rest.Value("SMSCount"), "0");
}

TEST_F(GatewaySimTest, SendSplitsOnTheAccountsSeparatorAndHidesTheBalanceFromStrangers) {
  SimAccount account;
  account.separator = ",";
  sim.CreateAccount(account);
  // With the account's separator set to ',' the text splits into two numbers.
  Xml xml = SendSms("13800000001,13800000002", "hello");
  EXPECT_EQ(xml.Value("StatusCode"), "0");
  EXPECT_EQ(sim.Sent()["messages"][0]["numbers"].size(), 2u);
  // With ';' the whole text is one (invalid) number.
  EXPECT_EQ(SendSms("13800000001;13800000002", "hello").Value("StatusCode"), "-23");

  HttpReply stranger = Signed("SendSMSReq", "demo", "guess",
                              {{"MobileNumber", "13800000001"}, {"MsgContent", "x"}, {"MsgIdentify", "{X}"}});
  Xml refused(stranger.body);
  EXPECT_EQ(refused.Value("StatusCode"), "-10");
  // A caller who fails the signature is shown a balance of 0, not the real 998 left after the
  // two-number send above.
  EXPECT_EQ(refused.Value("SMSCount"), "0");
  EXPECT_EQ(Balance(), 998);
}

TEST_F(GatewaySimTest, PasswordChangeIsSignedWithTheOldPassword) {
  // An empty new password is refused with "-30". Signing with anything but the current password is
  // refused with "-10".
  Xml empty(Signed("SetPasswordReq", "demo", "secret", {{"NewPassword", ""}}).body);
  EXPECT_EQ(empty.Value("StatusCode"), "-30");
  Xml wrong(Signed("SetPasswordReq", "demo", "new", {{"NewPassword", "newer"}}).body);
  EXPECT_EQ(wrong.Value("StatusCode"), "-10");

  Xml changed(Signed("SetPasswordReq", "demo", "secret", {{"NewPassword", "新密码"}}).body);
  ASSERT_TRUE(changed.Find("SetPasswordRsp"));
  EXPECT_EQ(changed.Value("StatusCode"), "0");
  EXPECT_EQ(changed.Value("StatusText"), "密码修改成功");
  // After the change the new password signs and the old one no longer does.
  EXPECT_EQ(Xml(Signed("SendAuthUserReq", "demo", "新密码").body).Value("StatusCode"), "0");
  EXPECT_EQ(Xml(Signed("SendAuthUserReq", "demo", "secret").body).Value("StatusCode"), "-10");
  EXPECT_EQ(sim.Account()["password"], "新密码");
}

TEST_F(GatewaySimTest, QueryDrainsTheInboundQueueInOrder) {
  sim.Inbound("demo", "13900000001", "收到，谢谢", "2024-05-01 08:30:00", "10657");
  // The second content holds '<', '&' and '>', so it must be escaped on the way out and come back
  // unchanged.
  sim.Inbound("demo", "13900000002", "a<b & c>d", "2024-05-01 08:31:00", "");

  // A refused query leaves the queue alone.
  Xml refused(Signed("QuerySMSDeliveryReq", "demo", "wrong").body);
  EXPECT_EQ(refused.Value("StatusCode"), "-10");
  EXPECT_FALSE(refused.Find("Delivery"));

  Xml first(Signed("QuerySMSDeliveryReq", "demo", "secret").body);
  ASSERT_TRUE(first.ok) << first.text;
  ASSERT_TRUE(first.Find("QuerySMSDeliveryRsp"));
  EXPECT_EQ(first.Value("StatusCode"), "0");
  pugi::xml_node delivery = first.Find("Delivery");
  ASSERT_TRUE(delivery);
  std::vector<std::vector<std::string>> messages;
  // Walks the siblings from the first Message. In this reply Delivery holds only Message elements,
  // each with number, content, time and code in that order.
  for (pugi::xml_node m = first.Find("Message"); m; m = m.next_sibling()) {
    std::vector<std::string> children;
    for (pugi::xml_node c = m.first_child(); c; c = c.next_sibling())
      children.push_back(c.text().get());
    messages.push_back(children);
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            (std::vector<std::string>{"13900000001", "收到，谢谢", "2024-05-01 08:30:00", "10657"}));
  EXPECT_EQ(messages[1], (std::vector<std::string>{"13900000002", "a<b & c>d", "2024-05-01 08:31:00", ""}));

  // The first query emptied the queue, so the second has a Delivery element with no Message in it.
  Xml second(Signed("QuerySMSDeliveryReq", "demo", "secret").body);
  EXPECT_EQ(second.Value("StatusCode"), "0");
  EXPECT_TRUE(second.Find("Delivery"));
  EXPECT_FALSE(second.Find("Message"));
}

TEST_F(GatewaySimTest, TimedMessageIsChargedOnSubmitAndRefundedOnCancel) {
  const std::string submit = "/vlimserver/sendSMS.do";
  const std::string cancel = "/vlimserver/cancelSms.do";
  // Values travel unencoded: '+' and '%' stay as they are.
  HttpReply first = Form(submit, "UserName=demo&Password=secret&MobileNumber=13800000001;13800000002"
                                 "&MsgContent=明天见 1+1=2 100%&MsgIdentify={T1}&TimeStamp=202612312359");
  ASSERT_EQ(first.code, CURLE_OK);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "0");
  // A second batch of the same send shares its identifier.
  EXPECT_EQ(Form(submit, "UserName=demo&Password=secret&MobileNumber=13800000003&MsgContent=明天见 1+1=2 100%"
                         "&MsgIdentify={T1}&TimeStamp=202612312359")
                .body,
            "0");
  EXPECT_EQ(Form(submit, "UserName=demo&Password=secret&MobileNumber=13800000004&MsgContent=other"
                         "&MsgIdentify={T2}&TimeStamp=202612312359")
                .body,
            "0");
  // The three batches cost 2 + 1 + 1 = 4 numbers, so 1000 becomes 996.
  EXPECT_EQ(Balance(), 996);

  nlohmann::json timed = sim.Timed()["timed"];
  ASSERT_EQ(timed.size(), 3u);
  EXPECT_EQ(timed[0]["identify"], "{T1}");
  EXPECT_EQ(timed[0]["content"], "明天见 1+1=2 100%");
  EXPECT_EQ(timed[0]["send_time"], "202612312359");
  EXPECT_EQ(timed[0]["numbers"].size(), 2u);

  struct Case {
    const char* what;
    std::string path, body, reply;
  } refusals[] = {
      {"wrong password", submit,
       "UserName=demo&Password=x&MobileNumber=13800000001&MsgContent=a&MsgIdentify={T3}&TimeStamp="
       "202612312359",
       "-10"},
      {"bad send time", submit,
       "UserName=demo&Password=secret&MobileNumber=13800000001&MsgContent=a&MsgIdentify={T3}&TimeStamp=2026",
       "-25"},
      {"cancel with wrong password", cancel, "UserName=demo&Password=x&MsgIdentify={T1}&TimeStamp=", "-10"},
      {"cancel unknown", cancel, "UserName=demo&Password=secret&MsgIdentify={NONE}&TimeStamp=", "-40"},
  };
  for (const auto& c : refusals)
    EXPECT_EQ(Form(c.path, c.body).body, c.reply) << c.what;
  EXPECT_EQ(sim.Timed()["timed"].size(), 3u);

  // Cancelling withdraws both batches of {T1} and gives back their charge.
  EXPECT_EQ(Form(cancel, "UserName=demo&Password=secret&MsgIdentify={T1}&TimeStamp=").body, "0");
  timed = sim.Timed()["timed"];
  ASSERT_EQ(timed.size(), 1u);
  EXPECT_EQ(timed[0]["identify"], "{T2}");
  // Both {T1} batches held 3 numbers, so 3 come back: 996 + 3 = 999. A second cancel finds nothing
  // and gets "-40".
  EXPECT_EQ(Balance(), 999);
  EXPECT_EQ(Form(cancel, "UserName=demo&Password=secret&MsgIdentify={T1}&TimeStamp=").body, "-40");

  nlohmann::json sent = sim.Sent()["messages"];
  ASSERT_GE(sent.size(), 3u);
  // Timed submissions appear in the sent log with kind "timed". Only the {T1} entries are marked
  // cancelled; sent[2] is the {T2} batch.
  EXPECT_EQ(sent[0]["kind"], "timed");
  EXPECT_TRUE(sent[0]["cancelled"].get<bool>());
  EXPECT_FALSE(sent[2]["cancelled"].get<bool>());
}

TEST_F(GatewaySimTest, SignaturePositionCallSpeaksUtf8Rpc) {
  // Builds the UTF-8 RPC envelope by hand and returns the integer in the reply's "return" element,
  // or -99 if it is missing or not a number.
  auto call = [&](const std::string& password, const std::string& position) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
                      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                      "<SOAP-ENV:Body><NS1:XGQMWZ xmlns:NS1=\"urn:Unit_ServerIntf-ITKRVT_OTO\">"
                      "<UserName xsi:type=\"xsd:string\">demo</UserName><Password xsi:type=\"xsd:string\">" +
                      password + "</Password><QMWZ xsi:type=\"xsd:string\">" + position +
                      "</QMWZ></NS1:XGQMWZ></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    HttpReply reply = Post(
        sim.Url(), xml,
        {"SOAPAction: \"urn:Unit_ServerIntf-ITKRVT_OTO#XGQMWZ\"", "Content-Type: text/xml; charset=utf-8"});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/xml; charset=utf-8");
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(reply.body.data(), reply.body.size()));
    pugi::xml_node ret =
        doc.find_node([](const pugi::xml_node& n) { return std::string(n.name()) == "return"; });
    return ret ? ret.text().as_int(-99) : -99;
  };
  // A wrong password gives -1. Position "2" gives 0 and leaves the stored "0". Position "1" gives
  // 1 and is stored.
  EXPECT_EQ(call("wrong", "1"), -1);
  EXPECT_EQ(call("secret", "2"), 0);
  EXPECT_EQ(sim.Account()["signature_position"], "0");
  EXPECT_EQ(call("secret", "1"), 1);
  EXPECT_EQ(sim.Account()["signature_position"], "1");
}

TEST_F(GatewaySimTest, InjectedFaultsReplaceTheAnswer) {
  // A login signed now. The optional timeout lets the delay fault be met with a short client
  // limit.
  auto login = [&](long timeoutMs = 30000) {
    std::string stamp = MinuteTimestamp();
    return Soap(
        "SendAuthUserReq",
        {{"UserName", "demo"}, {"TimeStamp", stamp}, {"AuthKey", ComputeAuthKey("demo", stamp, "secret")}},
        timeoutMs);
  };

  sim.Inject("drop");
  HttpReply dropped = login();
  // "drop" closes the connection without a reply, which libcurl reports as CURLE_GOT_NOTHING.
  EXPECT_EQ(dropped.code, CURLE_GOT_NOTHING) << curl_easy_strerror(dropped.code);

  sim.Inject("soap_fault");
  HttpReply fault = login();
  EXPECT_EQ(fault.code, CURLE_OK);
  EXPECT_EQ(fault.status, 500);
  EXPECT_TRUE(Xml(fault.body).Find("soap:Fault"));

  sim.Inject("html");
  HttpReply html = login();
  EXPECT_EQ(html.status, 200);
  EXPECT_NE(html.body.find("<html>"), std::string::npos);
  EXPECT_FALSE(Xml(html.body).ok);

  // "fault_200" is a well-formed fault with status 200. "no_response" is a soap:Body without the
  // response element.
  sim.Inject("fault_200");
  Xml fault200(login().body);
  EXPECT_TRUE(fault200.ok && fault200.Find("soap:Fault"));
  EXPECT_FALSE(fault200.Find("SendAuthUserRsp"));

  sim.Inject("no_response");
  Xml bare(login().body);
  EXPECT_TRUE(bare.ok && bare.Find("soap:Body"));
  EXPECT_FALSE(bare.Find("SendAuthUserRsp"));

  sim.Inject("form_body", 1, 0, "0\r\n");
  EXPECT_EQ(login().body, "0\r\n");

  // A raw body is given in UTF-8 and served as GBK bytes.
  sim.Inject("raw", 1, 0, "<a>余额</a>");
  EXPECT_EQ(login().body, Utf8ToGbk("<a>余额</a>"));

  sim.Inject("delay", 1, 1000);
  // The reply is held for 1000 ms while the client waits at most 200 ms, so the client times out.
  EXPECT_EQ(login(200).code, CURLE_OPERATION_TIMEDOUT);

  // Faults queue in order and each serves `count` requests; then normal
  // answers resume.
  sim.Inject("html", 2);
  sim.Inject("soap_fault");
  EXPECT_FALSE(Xml(login().body).ok);
  EXPECT_FALSE(Xml(login().body).ok);
  EXPECT_EQ(login().status, 500);
  EXPECT_EQ(Xml(login().body).Value("StatusCode"), "0");
  EXPECT_TRUE(sim.AdminGet("/_admin/faults").body.find("\"faults\":[]") != std::string::npos);

  // A faulted request is not carried out: nothing is charged.
  sim.Inject("drop");
  EXPECT_EQ(Signed("SendSMSReq", "demo", "secret",
                   {{"MobileNumber", "13800000001"}, {"MsgContent", "x"}, {"MsgIdentify", "{D}"}})
                .code,
            CURLE_GOT_NOTHING);
  // The dropped send was not carried out, so the balance is still the default 1000.
  EXPECT_EQ(Balance(), 1000);

  // Faults reach the form endpoints too.
  sim.Inject("form_body", 1, 0, "1");
  EXPECT_EQ(Form("/vlimserver/cancelSms.do", "UserName=demo&Password=secret&MsgIdentify={X}&TimeStamp=").body,
            "1");
}

TEST_F(GatewaySimTest, AdminRejectsBadInput) {
  struct Case {
    const char* path;
    const char* body;
    long status;
  } cases[] = {
      {"/_admin/faults", R"({"kind":"explode"})", 400},
      {"/_admin/faults", R"({"kind":"delay","delay_ms":-5})", 400},
      {"/_admin/accounts", R"({"password":"x"})", 400},
      {"/_admin/accounts", R"({"user":"u","balance":"many"})", 400},
      {"/_admin/accounts", R"({"user":"u😀"})", 400}, // GBK cannot carry it
      {"/_admin/accounts", "not json", 400},
      {"/_admin/inbound", R"({"user":"nobody","number":"1","content":"x"})", 404},
      {"/_admin/nothing", "{}", 404},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sim.AdminPost(c.path, c.body).status, c.status) << c.path << c.body;
  // The sent log needs a user parameter; without one the request gets 400, and with an unknown
  // user it gets 404.
  EXPECT_EQ(sim.AdminGet("/_admin/sent").status, 400);
  EXPECT_EQ(sim.AdminGet("/_admin/sent?user=nobody").status, 404);
  // Looking up a missing account gives null rather than an error.
  EXPECT_TRUE(sim.Account("nobody").is_null());

  // A partial update keeps the other values and the history.
  SendSms("13800000001", "x");
  // Posting to one account's path changes only the fields given; the password and the sent log
  // stay.
  EXPECT_EQ(sim.AdminPost("/_admin/accounts/demo", R"({"balance":5})").status, 200);
  nlohmann::json account = sim.Account();
  EXPECT_EQ(account["balance"], 5);
  EXPECT_EQ(account["password"], "secret");
  EXPECT_EQ(sim.Sent()["messages"].size(), 1u);
}

TEST_F(GatewaySimTest, RequestLogKeepsTheExactBytesOutsideAdmin) {
  std::string body =
      Envelope("SendAuthUserReq", {{"UserName", "演示"}, {"TimeStamp", "1"}, {"AuthKey", "k"}});
  Post(sim.Url(), body, {SoapAction("SendAuthUserReq"), "Content-Type: text/xml;charset=gbk"});
  Form("/vlimserver/sendSMS.do", "UserName=演示");
  nlohmann::json requests = sim.Requests()["requests"];
  // Only the two protocol requests are logged; the admin calls around them are not.
  ASSERT_EQ(requests.size(), 2u); // the admin calls are not logged
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/service");
  EXPECT_EQ(requests[0]["soap_action"], std::string("\"") + kDefaultNamespace + "SendAuthUserReq\"");
  EXPECT_EQ(requests[0]["content_type"], "text/xml;charset=gbk");
  // The logged body is the exact GBK bytes posted, compared as hex.
  EXPECT_EQ(requests[0]["body_hex"], HexEncode(body, 0));
  EXPECT_EQ(requests[1]["path"], "/vlimserver/sendSMS.do");
  EXPECT_EQ(requests[1]["body_hex"], HexEncode(Utf8ToGbk("UserName=演示"), 0));

  // Reset empties the request log and removes the accounts, including the default one.
  sim.Reset();
  EXPECT_TRUE(sim.Requests()["requests"].empty());
  EXPECT_TRUE(sim.Account().is_null());
}

TEST_F(GatewaySimTest, ConcurrentSendsAreChargedExactlyOnce) {
  // Sixty sends of two numbers each must each be charged once: 1000 − 2 × 60 = 880.
  constexpr int kThreads = 6, kSends = 10;
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kSends; ++i) {
        std::string stamp = MinuteTimestamp();
        HttpReply reply = Post(sim.Url(),
                               Envelope("SendSMSReq", {{"UserName", "demo"},
                                                       {"TimeStamp", stamp},
                                                       {"AuthKey", ComputeAuthKey("demo", stamp, "secret")},
                                                       {"MobileNumber", "13800000001;13800000002"},
                                                       {"MsgContent", "并发"},
                                                       {"MsgIdentify", "{C}"}}),
                               {SoapAction("SendSMSReq")});
        if (Xml(reply.body).Value("StatusCode") == "0") ++accepted;
      }
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(accepted, kThreads * kSends);
  EXPECT_EQ(Balance(), 1000 - 2 * kThreads * kSends);
  EXPECT_EQ(sim.Sent()["messages"].size(), static_cast<std::size_t>(kThreads * kSends));
}

// Logs of at most 5 numbers and 3 requests: the oldest entries give way,
// the totals count everything.
class GatewaySimBoundedLogs : public GatewaySimTest {
protected:
  GatewaySimBoundedLogs() : GatewaySimTest({"--sent-log-limit", "5", "--request-log-limit", "3"}) {}
};

TEST_F(GatewaySimBoundedLogs, OldestEntriesGiveWayWhileTotalsStayExact) {
  // Four submissions of two numbers each are counted, 8 numbers in all. The refused one is charged
  // nothing and the timed one is charged 2 then refunded 2, so charged 6, refunded 2, balance 996.
  EXPECT_EQ(SendSms("13800000001;13800000002", "一").Value("StatusCode"), "0");
  EXPECT_EQ(SendSms("13800000003;13800000004", "二").Value("StatusCode"), "0");
  EXPECT_EQ(SendSms("13800000005;123", "三").Value("StatusCode"), "-23"); // refused, counted
  EXPECT_EQ(Form("/vlimserver/sendSMS.do",
                 "UserName=demo&Password=secret&MobileNumber=13800000006;13800000007"
                 "&MsgContent=四&MsgIdentify={T}&TimeStamp=203001011200")
                .body,
            "0");
  EXPECT_EQ(Form("/vlimserver/cancelSms.do", "UserName=demo&Password=secret&MsgIdentify={T}&TimeStamp=").body,
            "0");
  EXPECT_EQ(Balance(), 1000 - 6 + 2);

  nlohmann::json sent = sim.Sent();
  ASSERT_EQ(sent["messages"].size(), 2u); // 4 numbers kept; one more submission would make 6
  EXPECT_EQ(sent["messages"][0]["content"], "三");
  EXPECT_EQ(sent["messages"][1]["content"], "四");
  EXPECT_TRUE(sent["messages"][1]["cancelled"].get<bool>());
  EXPECT_EQ(
      sent["totals"],
      (nlohmann::json{{"submissions", 4}, {"accepted", 3}, {"numbers", 8}, {"charged", 6}, {"refunded", 2}}));

  nlohmann::json requests = sim.Requests();
  // Five requests were counted, but only the last three are kept: the refused SOAP send, the timed
  // submit and the cancel.
  EXPECT_EQ(requests["total"], 5);
  ASSERT_EQ(requests["requests"].size(), 3u);
  EXPECT_EQ(requests["requests"][0]["soap_action"], std::string("\"") + kDefaultNamespace + "SendSMSReq\"");
  EXPECT_EQ(requests["requests"][2]["path"], "/vlimserver/cancelSms.do");

  sim.Reset();
  // Reset also sets the running total back to 0.
  EXPECT_EQ(sim.Requests()["total"], 0);
}

TEST(GatewaySimLauncher, RefusesBadLogAndKeepAliveLimits) {
  // A negative or non-numeric log limit, or a keep-alive time of 0, makes the launcher throw
  // instead of starting.
  for (std::vector<std::string> args : {std::vector<std::string>{"--sent-log-limit", "-1"},
                                        {"--request-log-limit", "many"},
                                        {"--keep-alive-timeout", "0"}}) {
    EXPECT_THROW(GatewaySim(SMEVO_GATEWAY_SIM, args), std::runtime_error) << args[0];
  }
  // A sent-log limit of 0 keeps no entries, but the totals still count the send.
  GatewaySim totalsOnly(SMEVO_GATEWAY_SIM, {"--sent-log-limit", "0"});
  totalsOnly.CreateAccount();
  std::string stamp = MinuteTimestamp();
  Post(totalsOnly.Url(),
       Envelope("SendSMSReq", {{"UserName", "demo"},
                               {"TimeStamp", stamp},
                               {"AuthKey", ComputeAuthKey("demo", stamp, "secret")},
                               {"MobileNumber", "13800000001"},
                               {"MsgContent", "零"},
                               {"MsgIdentify", "{Z}"}}),
       {SoapAction("SendSMSReq")});
  nlohmann::json sent = totalsOnly.Sent();
  EXPECT_TRUE(sent["messages"].empty());
  EXPECT_EQ(sent["totals"]["numbers"], 1);
  EXPECT_EQ(sent["totals"]["charged"], 1);
}

TEST(GatewaySimLauncher, StopsCleanlyAndRefusesNonLoopbackHosts) {
  GatewaySim sim;
  EXPECT_GT(sim.Port(), 0);
  EXPECT_EQ(sim.Url(), "http://127.0.0.1:" + std::to_string(sim.Port()) + "/service");
  sim.PointSettingsAt();
  EXPECT_EQ(GatewayUrl.Get(), sim.Url());
  EXPECT_EQ(GatewayFormUrl.Get(), sim.BaseUrl());
  // The address globals outlive this test, so they are cleared before it ends.
  GatewayUrl = std::string();
  GatewayFormUrl = std::string();
  // Stopping with SIGTERM must give exit status 0.
  EXPECT_EQ(sim.Stop(), 0); // SIGTERM ends it with status 0

  // Binding to any host but loopback, or starting a binary that does not exist, makes the
  // constructor throw.
  EXPECT_THROW(GatewaySim(SMEVO_GATEWAY_SIM, {"--host", "0.0.0.0"}), std::runtime_error);
  EXPECT_THROW(GatewaySim("/nonexistent/smevo-gateway-sim"), std::runtime_error);
}

} // namespace
} // namespace smevo::test
