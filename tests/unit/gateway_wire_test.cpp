// Bytes of the gateway requests and the reading of its replies, without HTTP.
#include <gtest/gtest.h>

#include "app/datetime.h"
#include "app/error.h"
#include "app/gbk.h"
#include "app/globals.h"
#include "gateway/envelope.h"
#include "gateway/gateway.h"
#include "gateway/replies.h"
#include "gateway/signature_service.h"
#include "test_support.h"

namespace smevo {
namespace {

using gateway::Fields;

// GBK bytes of the texts used below.
constexpr const char* kGbkCeShi = "\xB2\xE2\xCA\xD4"; // 测试
constexpr const char* kGbkMiMa = "\xC3\xDC\xC2\xEB";  // 密码

// This is the declaration and envelope opening that every GBK request below starts with. The
// expected texts are compared byte for byte.
constexpr const char* kEnvelopeHead = "<?xml version=\"1.0\" encoding=\"gbk\"?>"
                                      "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                                      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                                      " xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                      "<soap:Body>";

class GatewayWire : public ::testing::Test {
protected:
  // The clock is fixed for each test, so the signed TimeStamp is the minute-precision 200903051407
  // and the AuthKeys below are reproducible.
  void SetUp() override {
    // 5 March 2009, 14:07:30 local time.
    SetClock([] { return FromLocal(2009, 3, 5, 14, 7, 30); });
  }
  // Held as a member so it lasts through each test.
  test::TempHome home_;
};

TEST_F(GatewayWire, AuthKeyIsMd5OfHexUserTimeStampAndGbkSecret) {
  struct Case {
    const char *user, *stamp, *secret, *digest;
  };
  // Digests worked out with md5sum over the GBK bytes of the signed text.
  const Case cases[] = {
      {"", "", "", "d41d8cd98f00b204e9800998ecf8427e"},                    // MD5 of the empty string
      {"abc", "200903051407", "pass", "7e5fd3b58c52ca6c4951d9d311410704"}, // "616263200903051407pass"
      {"测试", "200903051407", "密码",
       "1aeb48ad48610a8cc81b28f58e3a94d1"}, // "B2E2CAD4200903051407" + C3DCC2EB
  };
  // The failure is labelled with the case's user, so a mismatch names its row.
  for (const auto& c : cases)
    EXPECT_EQ(ComputeAuthKey(c.user, c.stamp, c.secret), c.digest) << c.user;
}

TEST_F(GatewayWire, SignedFieldsUseTheCurrentMinuteAndAreStableWithinIt) {
  // Fields come back in the order UserName, TimeStamp, AuthKey. The user name stays UTF-8 here,
  // and the key equals the 测试 row of the digest table.
  Fields first = gateway::SignedFields("测试", "密码");
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], (std::pair<std::string, std::string>{"UserName", "测试"}));
  EXPECT_EQ(first[1], (std::pair<std::string, std::string>{"TimeStamp", "200903051407"}));
  EXPECT_EQ(first[2], (std::pair<std::string, std::string>{"AuthKey", "1aeb48ad48610a8cc81b28f58e3a94d1"}));

  // Any second of 14:07 gives the same stamp and therefore identical fields. At 14:08:00 the stamp
  // becomes 200903051408 and, because the stamp is signed, the key changes too.
  SetClock([] { return FromLocal(2009, 3, 5, 14, 7, 59); });
  EXPECT_EQ(gateway::SignedFields("测试", "密码"), first);

  SetClock([] { return FromLocal(2009, 3, 5, 14, 8, 0); });
  Fields next = gateway::SignedFields("测试", "密码");
  EXPECT_EQ(next[1].second, "200903051408");
  EXPECT_NE(next[2].second, first[2].second);
}

TEST_F(GatewayWire, SendAuthUserEnvelopeByteForByte) {
  std::string expected = std::string(kEnvelopeHead) +
                         "<SendAuthUserReq xmlns=\"http://tempuri.org/vlimserver/\">"
                         "<UserName>" +
                         kGbkCeShi +
                         "</UserName><TimeStamp>200903051407</TimeStamp>"
                         "<AuthKey>1aeb48ad48610a8cc81b28f58e3a94d1</AuthKey>"
                         "</SendAuthUserReq></soap:Body></soap:Envelope>";
  // The UTF-8 user name in the fields appears as its GBK bytes in the envelope. With no namespace
  // configured, the request carries the namespace written in the expected text.
  EXPECT_EQ(BuildEnvelope("SendAuthUserReq", gateway::SignedFields("测试", "密码")), expected);
}

TEST_F(GatewayWire, QueryEnvelopeHasTwoSpacesAndSpacedEndTagAndConfiguredNamespace) {
  // Sets the global namespace, which the envelope and the SOAPAction value both take verbatim.
  // Because it ends in '/', the action is the namespace and request name joined with no separator.
  GatewayNamespace = std::string("urn:example:sms/");
  // Only this request name is written with two spaces before xmlns and a space before the '>' of
  // its end tag. The exact comparison fails on any change to that spacing.
  std::string expected = std::string(kEnvelopeHead) +
                         "<QuerySMSDeliveryReq  xmlns=\"urn:example:sms/\">"
                         "<UserName>abc</UserName><TimeStamp>200903051407</TimeStamp>"
                         "<AuthKey>7e5fd3b58c52ca6c4951d9d311410704</AuthKey>"
                         "</QuerySMSDeliveryReq ></soap:Body></soap:Envelope>";
  EXPECT_EQ(BuildEnvelope("QuerySMSDeliveryReq", gateway::SignedFields("abc", "pass")), expected);
  EXPECT_EQ(gateway::SoapActionHeader("urn:example:sms/", "QuerySMSDeliveryReq"),
            "SOAPAction: \"urn:example:sms/QuerySMSDeliveryReq\"");
}

TEST_F(GatewayWire, SendSmsEnvelopeCarriesValuesUnescapedInGbk) {
  // Several numbers travel as one field joined by ';'. The expected text shows values are not
  // XML-escaped: "a&b" and "{GUID}" go in raw, and only the Chinese text is converted to GBK.
  Fields fields = {{"UserName", "abc"},        {"TimeStamp", "200903051407"},
                   {"AuthKey", "k"},           {"MobileNumber", "13800138000;13900139000"},
                   {"MsgContent", "测试 a&b"}, {"MsgIdentify", "{GUID}"}};
  std::string expected = std::string(kEnvelopeHead) +
                         "<SendSMSReq xmlns=\"http://tempuri.org/vlimserver/\">"
                         "<UserName>abc</UserName><TimeStamp>200903051407</TimeStamp><AuthKey>k</AuthKey>"
                         "<MobileNumber>13800138000;13900139000</MobileNumber>"
                         "<MsgContent>" +
                         kGbkCeShi + " a&b</MsgContent><MsgIdentify>{GUID}</MsgIdentify>" +
                         "</SendSMSReq></soap:Body></soap:Envelope>";
  EXPECT_EQ(BuildEnvelope("SendSMSReq", fields), expected);
}

TEST_F(GatewayWire, FormBodyIsGbkWithoutPercentEncoding) {
  // Pairs are joined as name=value with '&' in the given order. Values are converted to GBK but
  // not percent-encoded, so "a b=c" keeps its blank and '=', and an empty value leaves
  // "TimeStamp=" at the end.
  std::string body = BuildFormBody({{"UserName", "测试"},
                                    {"Password", "密码"},
                                    {"MobileNumber", "13800138000"},
                                    {"MsgContent", "a b=c"},
                                    {"MsgIdentify", "{ID}"},
                                    {"TimeStamp", ""}});
  EXPECT_EQ(body, std::string("UserName=") + kGbkCeShi + "&Password=" + kGbkMiMa +
                      "&MobileNumber=13800138000&MsgContent=a b=c&MsgIdentify={ID}&TimeStamp=");
}

TEST_F(GatewayWire, TextGbkCannotCarryIsRefusedBeforeSending) {
  // A four-byte UTF-8 character outside GBK makes both builders throw ConvertError instead of
  // returning a request.
  EXPECT_THROW(BuildEnvelope("SendSMSReq", {{"MsgContent", "hi \xF0\x9F\x98\x80"}}), ConvertError);
  EXPECT_THROW(BuildFormBody({{"MsgContent", "\xF0\x9F\x98\x80"}}), ConvertError);
}

// ---- reading replies ----

std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }

// Wraps a reply body in a SOAP envelope and converts the whole text to GBK, so Chinese values in
// the bodies reach the readers as GBK bytes.
std::string Reply(const std::string& body) {
  return Gbk("<?xml version=\"1.0\" encoding=\"gbk\"?>"
             "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
             body + "</soap:Body></soap:Envelope>");
}

TEST(GatewayReplies, SendAuthUserReadsFieldsAnywhereAndKeepsLimitDefaults) {
  // Limits supply fields the reply leaves out. The reply's 300 replaces the MaxSMSlength of 500,
  // while UnitSMSlength 67 and MaxUserCount 80 come from the limits. The absent MMSCount stays
  // empty.
  AccountLimitsT limits{500, 67, 80};
  // A prefixed StatusCode elsewhere (not a "StatusCode" as written), text split
  // by a CDATA section, a one-space separator, and a declaration claiming UTF-8
  // over GBK bytes.
  std::string body =
      Gbk("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
          "<s:Envelope xmlns:s=\"urn:s\"><s:Header><m:StatusCode xmlns:m=\"urn:m\">0</m:StatusCode>"
          "</s:Header><s:Body><SendAuthUserRsp xmlns=\"urn:x\"><StatusCode>9</StatusCode>"
          "<StatusText>登录<![CDATA[成功]]></StatusText><SMSCount>120</SMSCount>"
          "<MaxSMSlength>300</MaxSMSlength><UserSepartor> </UserSepartor></SendAuthUserRsp>"
          "</s:Body></s:Envelope>");
  // StatusCode is the 9 inside SendAuthUserRsp, not the header's 0. The CDATA part is joined to
  // the text before it.
  TSendAuthUserRsp rsp = gateway::ReadSendAuthUserReply(body, limits);
  EXPECT_EQ(rsp.StatusCode, "9");
  EXPECT_EQ(rsp.StatusText, "登录成功");
  EXPECT_EQ(rsp.SMSCount, "120");
  EXPECT_EQ(rsp.MMSCount, "");
  EXPECT_EQ(rsp.MaxSMSlength, "300");
  EXPECT_EQ(rsp.UnitSMSlength, "67");
  EXPECT_EQ(rsp.MaxUserCount, "80");
  EXPECT_EQ(rsp.UserSepartor, " ");
}

TEST(GatewayReplies, SendAuthUserWithoutResponseOrNotWellFormed) {
  AccountLimitsT limits; // 70, 70, 100
  // A fault reply leaves the status fields empty but still fills the limit defaults, so
  // MaxUserCount is 100.
  TSendAuthUserRsp fault = gateway::ReadSendAuthUserReply(
      Reply("<soap:Fault><faultcode>soap:Server</faultcode><StatusText>x</StatusText></soap:Fault>"), limits);
  EXPECT_EQ(fault.StatusCode, "");
  EXPECT_EQ(fault.StatusText, ""); // nothing is read without the response element
  EXPECT_EQ(fault.MaxUserCount, "100");

  // A present but empty SendAuthUserRsp counts as a bad body: code -1 with the fixed text.
  TSendAuthUserRsp empty = gateway::ReadSendAuthUserReply(Reply("<SendAuthUserRsp/>"), limits);
  EXPECT_EQ(empty.StatusCode, "-1");
  EXPECT_EQ(empty.StatusText, "应答包体错");

  // None of these is a well-formed document. They include an unclosed br, empty or bare text, two
  // roots, an unclosed root, text outside the root, the undefined &nbsp;, a bare '&', an empty
  // reference and references to no character. 4294967297 is 2^32 + 1, so a reader keeping only 32
  // bits would take it for &#1;. The limits keep their default 70.
  for (const char* bad : {"<html><body>Error<br></body></html>", "", "0", "<a></a><b></b>", "<a>",
                          "garbage <SendAuthUserRsp><StatusCode>0</StatusCode></SendAuthUserRsp>",
                          "<SendAuthUserRsp><StatusCode>0</StatusCode></SendAuthUserRsp> trailing",
                          "<html><body>&nbsp;Error</body></html>",
                          "<SendAuthUserRsp><StatusText>a & b</StatusText></SendAuthUserRsp>",
                          "<SendAuthUserRsp><StatusText>&#;</StatusText></SendAuthUserRsp>",
                          // References to no character: NUL would cut the text short, a
                          // surrogate or a number past U+10FFFF has no UTF-8 form.
                          "<SendAuthUserRsp><StatusText>a&#0;b</StatusText></SendAuthUserRsp>",
                          "<SendAuthUserRsp><StatusText>&#xD800;</StatusText></SendAuthUserRsp>",
                          "<SendAuthUserRsp><StatusText>&#57343;</StatusText></SendAuthUserRsp>",
                          "<SendAuthUserRsp><StatusText>&#x110000;</StatusText></SendAuthUserRsp>",
                          "<SendAuthUserRsp><StatusText>&#4294967297;</StatusText></SendAuthUserRsp>"}) {
    TSendAuthUserRsp rsp = gateway::ReadSendAuthUserReply(bad, limits);
    EXPECT_EQ(rsp.StatusCode, "-1") << bad;
    EXPECT_EQ(rsp.StatusText, "应答包体错") << bad;
    EXPECT_EQ(rsp.MaxSMSlength, "70") << bad;
  }
}

TEST(GatewayReplies, WellFormedReferencesCommentsAndCdataAreRead) {
  // &lt; gives '<', &#20320; and &#x597D; give 你 and 好, and &amp; gives '&'. The CDATA's " & " is
  // kept as written. &#x10FFFF;, the highest code point, becomes four UTF-8 bytes, and &#9;
  // becomes a tab. The comment before the root, bare '&' and all, is skipped.
  TSendAuthUserRsp rsp =
      gateway::ReadSendAuthUserReply(Reply("<!-- a & b --><SendAuthUserRsp><StatusCode>0</StatusCode>"
                                           "<StatusText>&lt;&#20320;&#x597D;&amp;<![CDATA[ & "
                                           "]]>&#x10FFFF;&#9;</StatusText></SendAuthUserRsp>"),
                                     AccountLimitsT{});
  EXPECT_EQ(rsp.StatusCode, "0");
  EXPECT_EQ(rsp.StatusText, "<你好& & \xF4\x8F\xBF\xBF\t");
}

TEST(GatewayReplies, SetPasswordNeedsItsResponseElement) {
  struct Case {
    std::string body, code, text;
  };
  // A StatusCode without StatusText keeps the code (-10) and gets the fixed text. A missing
  // element or a broken body gives -1.
  const Case cases[] = {
      {Reply("<SetPasswordRsp><StatusCode>0</StatusCode><StatusText>修改成功</StatusText></SetPasswordRsp>"),
       "0", "修改成功"},
      {Reply("<SetPasswordRsp><StatusCode>-10</StatusCode></SetPasswordRsp>"), "-10", "应答包体错"},
      {Reply("<Other><StatusCode>0</StatusCode></Other>"), "-1", "应答包体错"},
      {"<html><p>oops</html>", "-1", "应答包体错"},
  };
  for (const auto& c : cases) {
    TSetPasswordRsp rsp = gateway::ReadSetPasswordReply(c.body);
    EXPECT_EQ(rsp.StatusCode, c.code) << c.body;
    EXPECT_EQ(rsp.StatusText, c.text) << c.body;
  }
}

TEST(GatewayReplies, SendSmsReadsFieldsAndFlagsBalanceUpdate) {
  // hasResponse tells the caller whether SendSMSRsp was found. Each field present is copied as
  // text, including MessageID and both balances.
  auto ok = gateway::ReadSendSMSReply(
      Reply("<SendSMSRsp><StatusCode>0</StatusCode><StatusText>提交成功</StatusText>"
            "<MessageID>M1</MessageID><SMSCount>98</SMSCount>"
            "<MMSCount>5</MMSCount></SendSMSRsp>"));
  EXPECT_TRUE(ok.hasResponse);
  EXPECT_EQ(ok.rsp.StatusCode, "0");
  EXPECT_EQ(ok.rsp.StatusText, "提交成功");
  EXPECT_EQ(ok.rsp.MessageID, "M1");
  EXPECT_EQ(ok.rsp.SMSCount, "98");
  EXPECT_EQ(ok.rsp.MMSCount, "5");

  auto refused = gateway::ReadSendSMSReply(Reply("<SendSMSRsp><StatusCode>-5</StatusCode></SendSMSRsp>"));
  EXPECT_TRUE(refused.hasResponse); // the balance becomes the (absent, empty) count
  EXPECT_EQ(refused.rsp.StatusCode, "-5");
  EXPECT_EQ(refused.rsp.SMSCount, "");

  // With the element missing or unclosed, hasResponse is false and the status is -1 with the fixed
  // text.
  auto missing = gateway::ReadSendSMSReply(Reply("<Nothing/>"));
  EXPECT_FALSE(missing.hasResponse);
  EXPECT_EQ(missing.rsp.StatusCode, "-1");
  auto broken = gateway::ReadSendSMSReply("<SendSMSRsp>");
  EXPECT_FALSE(broken.hasResponse);
  EXPECT_EQ(broken.rsp.StatusText, "应答包体错");
}

// Holds one delivery query's result: the reply plus four parallel lists, where index i of each
// describes the same message.
struct Delivered {
  TSMSDelivery rsp;
  std::vector<std::string> numbers, contents, times, codes;
};

Delivered ReadDelivery(const std::string& body) {
  Delivered d;
  // The lists are filled through references; the returned reply carries the count.
  d.rsp = gateway::ReadQuerySMSDeliveryReply(body, d.numbers, d.contents, d.times, d.codes);
  return d;
}

std::string Message(const std::string& n, const std::string& c) {
  // Builds one message with a fixed time and code 1065; only number and content vary.
  return "<Message><Mobile>" + n + "</Mobile><Content>" + c + "</Content><Time>2009-03-05 14:00:00</Time>" +
         "<Code>1065</Code></Message>";
}

TEST(GatewayReplies, QueryDeliveryReadsSiblingMessagesInOrder) {
  // The newline-and-blank text between messages is skipped. Messages are read in document order,
  // so Count equals each list's length.
  Delivered three =
      ReadDelivery(Reply("<QuerySMSDeliveryRsp><StatusCode>0</StatusCode><StatusText>ok</StatusText>"
                         "<Delivery>\n  " +
                         Message("13800000001", "你好") + "\n  " + Message("13800000002", "b") +
                         Message("13800000003", "c") + "</Delivery></QuerySMSDeliveryRsp>"));
  EXPECT_EQ(three.rsp.StatusCode, "0");
  EXPECT_EQ(three.rsp.StatusText, "ok");
  EXPECT_EQ(three.rsp.Count, 3);
  EXPECT_EQ(three.numbers, (std::vector<std::string>{"13800000001", "13800000002", "13800000003"}));
  EXPECT_EQ(three.contents, (std::vector<std::string>{"你好", "b", "c"}));
  EXPECT_EQ(three.times, std::vector<std::string>(3, "2009-03-05 14:00:00"));
  EXPECT_EQ(three.codes, std::vector<std::string>(3, "1065"));

  Delivered none = ReadDelivery(
      Reply("<QuerySMSDeliveryRsp><StatusCode>0</StatusCode><Delivery></Delivery></QuerySMSDeliveryRsp>"));
  EXPECT_EQ(none.rsp.StatusCode, "0");
  EXPECT_EQ(none.rsp.Count, 0);
  EXPECT_TRUE(none.numbers.empty());

  // Messages are read whatever the status; without Delivery none are.
  Delivered refused = ReadDelivery(Reply("<QuerySMSDeliveryRsp><StatusCode>-3</StatusCode><Delivery>" +
                                         Message("1", "x") + "</Delivery></QuerySMSDeliveryRsp>"));
  EXPECT_EQ(refused.rsp.Count, 1);
  Delivered noDelivery = ReadDelivery(Reply("<QuerySMSDeliveryRsp><StatusCode>0</StatusCode>" +
                                            Message("1", "x") + "</QuerySMSDeliveryRsp>"));
  EXPECT_EQ(noDelivery.rsp.Count, 0);
}

TEST(GatewayReplies, QueryDeliverySkipsMalformedMessageNodes) {
  // The two-child Message, the stray text, the comment and the empty Message are skipped. Other is
  // read despite its name, with its children taken by position: a as number, b as content, c as
  // time and d as code, so its code is empty. That leaves entries 1, 3 and 4.
  Delivered d = ReadDelivery(Reply("<QuerySMSDeliveryRsp><StatusCode>0</StatusCode><Delivery>" +
                                   Message("1", "first") + "<Message><a>2</a><b>short</b></Message>" +
                                   "stray text<!-- a comment -->" + Message("3", "third") + "<Message/>" +
                                   "<Other><a>4</a><b>named otherwise</b><c/><d/><e/></Other>" +
                                   "</Delivery></QuerySMSDeliveryRsp>"));
  EXPECT_EQ(d.rsp.StatusCode, "0");
  EXPECT_EQ(d.rsp.Count, 3);
  EXPECT_EQ(d.numbers, (std::vector<std::string>{"1", "3", "4"}));
  EXPECT_EQ(d.contents, (std::vector<std::string>{"first", "third", "named otherwise"}));
  EXPECT_EQ(d.codes, (std::vector<std::string>{"1065", "1065", ""}));
}

TEST(GatewayReplies, QueryDeliveryWithoutResponseOrNotWellFormed) {
  // Without QuerySMSDeliveryRsp, the status stays empty and the Delivery beside it is not read.
  Delivered missing =
      ReadDelivery(Reply("<StatusCode>0</StatusCode><Delivery>" + Message("1", "x") + "</Delivery>"));
  EXPECT_EQ(missing.rsp.StatusCode, "");
  EXPECT_EQ(missing.rsp.StatusText, "");
  EXPECT_EQ(missing.rsp.Count, 0);
  EXPECT_TRUE(missing.numbers.empty());

  // A body that is not XML gives -1 with 解析包体, a different text from the other readers' 应答包体错.
  Delivered broken = ReadDelivery("<html><body>502 Bad Gateway<hr></body></html>");
  EXPECT_EQ(broken.rsp.StatusCode, "-1");
  EXPECT_EQ(broken.rsp.StatusText, "解析包体");
  EXPECT_EQ(broken.rsp.Count, 0);
}

TEST(GatewayReplies, FormReplySucceedsOnlyOnExactlyZero) {
  struct Case {
    std::string body, code;
  };
  // Only a body of exactly "0" is success, so a trailing CRLF or a leading blank fails. The code
  // is the body converted from GBK as it stands, so 错误 comes back readable and an empty body gives
  // an empty code.
  const Case cases[] = {{"0", "0"}, {"0\r\n", "0\r\n"}, {" 0", " 0"},
                        {"1", "1"}, {"", ""},           {Gbk("错误"), "错误"}};
  for (const auto& c : cases) {
    // The caller picks the success and failure texts, so one reader serves both submitting and
    // cancelling timed messages. MessageID and SMSCount stay empty in every case here.
    TSendSMSRsp submit =
        gateway::ReadFormReply(c.body, gateway::kTimedSubmitOkText, gateway::kTimedSubmitFailedText);
    EXPECT_EQ(submit.StatusCode, c.code);
    EXPECT_EQ(submit.StatusText, c.code == "0" ? "定时短信提交成功" : "定时短信提交失败");
    TSendSMSRsp cancel =
        gateway::ReadFormReply(c.body, gateway::kTimedCancelOkText, gateway::kTimedCancelFailedText);
    EXPECT_EQ(cancel.StatusText, c.code == "0" ? "定时短信取消成功" : "定时短信取消失败");
    EXPECT_TRUE(submit.MessageID.empty() && submit.SMSCount.empty());
  }
}

// ---- the remote-procedure interface ----

TEST(GatewayOto, RequestIsRpcEncodedUtf8WithEscapedValues) {
  // Unlike the gateway envelopes, this request is UTF-8, puts an xsi:type on each value and
  // XML-escapes values. For example, a<b&" becomes a&lt;b&amp;&quot;, while 测试 stays UTF-8.
  std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
      " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
      "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
      "<NS1:XGQMWZ xmlns:NS1=\"urn:Unit_ServerIntf-ITKRVT_OTO\">"
      "<UserName xsi:type=\"xsd:string\">测试</UserName>"
      "<Password xsi:type=\"xsd:string\">a&lt;b&amp;&quot;</Password>"
      "<QMWZ xsi:type=\"xsd:string\">1</QMWZ>"
      "</NS1:XGQMWZ></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  EXPECT_EQ(rpc::BuildRequest("XGQMWZ", {{"UserName", "测试"}, {"Password", "a<b&\""}, {"QMWZ", "1"}}),
            expected);
  // The action is the quoted namespace URN, then '#', then the method name.
  EXPECT_EQ(rpc::SoapAction("XGQMWZ"), "\"urn:Unit_ServerIntf-ITKRVT_OTO#XGQMWZ\"");
}

TEST(GatewayOto, ReadsTheIntegerReturnOrRaisesSoapError) {
  // Wraps a body in a UTF-8 SOAP envelope.
  auto envelope = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
  };
  // The response element is found with or without a prefix. The return text is trimmed before
  // being read as an integer, so " -20 " gives -20.
  EXPECT_EQ(rpc::ReadIntResult(envelope("<NS1:XGQMWZResponse xmlns:NS1=\"urn:Unit_ServerIntf-ITKRVT_OTO\">"
                                        "<return xsi:type=\"xsd:int\">1</return></NS1:XGQMWZResponse>"),
                               "XGQMWZ"),
            1);
  EXPECT_EQ(rpc::ReadIntResult(envelope("<XGQMWZResponse><return> -20 </return></XGQMWZResponse>"), "XGQMWZ"),
            -20);

  struct Bad {
    std::string body, message;
  };
  // Each failure raises SoapError with a readable message: a fault's faultstring as is, otherwise
  // a text naming the method and the problem.
  const Bad bad[] = {
      {envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>账户被锁定</faultstring>"
                "</SOAP-ENV:Fault>"),
       "账户被锁定"},
      {envelope("<XGQMWZResponse><return>yes</return></XGQMWZResponse>"), "XGQMWZ 的结果不是整数：yes"},
      {envelope("<Other/>"), "应答中没有 XGQMWZResponse"},
      {"<html>", "应答不是有效的 XML 文档"},
      // A fault that declares GBK is read as GBK.
      {Utf8ToGbk(
           "<?xml version=\"1.0\" encoding=\"GBK\"?><Envelope><Body><Fault><faultcode>Server</faultcode>"
           "<faultstring>服务器内部错误</faultstring></Fault></Body></Envelope>"),
       "服务器内部错误"},
  };
  for (const auto& b : bad) {
    // ADD_FAILURE marks a body that returns normally; any other exception type fails the test as
    // well.
    try {
      rpc::ReadIntResult(b.body, "XGQMWZ");
      ADD_FAILURE() << "no error for " << b.body;
    } catch (const SoapError& e) {
      EXPECT_EQ(e.TypeName(), "SoapError");
      EXPECT_EQ(std::string(e.what()), b.message);
    }
  }
}

TEST(GatewayOto, EmptyEndpointRaisesInsteadOfCalling) {
  // A fresh home has no endpoint set, so Endpoint is empty and the call throws SoapError instead
  // of sending.
  test::TempHome home;
  EXPECT_EQ(SignatureServiceAtEndpoint().Endpoint(), "");
  EXPECT_THROW(SignatureServiceAtEndpoint().SetSignaturePosition("u", "p", "1"), SoapError);
  // Setting OtoUrl shows up in the next object's Endpoint, so the setting is read when the object
  // is made. Nothing is sent to that address here.
  OtoUrl = std::string("http://127.0.0.1:1/oto");
  EXPECT_EQ(SignatureServiceAtEndpoint().Endpoint(), "http://127.0.0.1:1/oto");
}

} // namespace
} // namespace smevo
