// The gateway's own rules, independent of HTTP: status codes and texts,
// signature check, part counting and number splitting. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A status the gateway answers with: code and Chinese reason.
struct Status {
  const char* code = "";
  const char* text = "";
  bool Ok() const { return std::string_view(code) == "0"; }
};

namespace status {
inline constexpr Status kLoginOk{"0", "成功"};
inline constexpr Status kPasswordChanged{"0", "密码修改成功"};
inline constexpr Status kSmsAccepted{"0", "提交成功"};
inline constexpr Status kQueryOk{"0", "成功"};
inline constexpr Status kBadCredentials{"-10", "用户名或密码错误"};
inline constexpr Status kBadTimestamp{"-11", "时间戳错误或已过期"};
inline constexpr Status kMissingField{"-12", "请求参数不完整"};
inline constexpr Status kNoBalance{"-20", "余额不足"};
inline constexpr Status kTooManyNumbers{"-21", "号码个数超过限制"};
inline constexpr Status kTooLong{"-22", "短信内容超过长度限制"};
inline constexpr Status kBadNumber{"-23", "手机号码格式错误"};
inline constexpr Status kEmptyContent{"-24", "短信内容为空"};
inline constexpr Status kBadSendTime{"-25", "定时时间格式错误"};
inline constexpr Status kEmptyNewPassword{"-30", "新密码不能为空"};
inline constexpr Status kUnknownTimed{"-40", "定时短信不存在或已取消"};
} // namespace status

// MD5(HexEncode(GBK user) + timeStamp + GBK secret) as 32 lower-case hex
// digits. Arguments are UTF-8; throws smevo::ConvertError when a text has no
// GBK form.
std::string ExpectedAuthKey(const std::string& user, const std::string& timeStamp, const std::string& secret);

// True when timeStamp is 12 digits (yyyyMMddHHmm, local time) naming a real
// minute within toleranceMinutes of now. A negative tolerance accepts any
// well-formed time stamp.
bool TimestampAcceptable(const std::string& timeStamp, int toleranceMinutes);

// True when text is 12 digits naming a real local minute (yyyyMMddHHmm).
bool IsMinuteTimestamp(const std::string& text);

// Length in UTF-16 code units of a UTF-8 text (a line break CR LF counts 2).
std::size_t Utf16Length(std::string_view utf8);

// Parts a message is charged as: the text without leading and trailing
// blanks and control characters, n its UTF-16 length, U the part size;
// n <= U gives ceil(n / U) (0 or 1), longer texts ceil(n / (U - 3)).
// A part size of 3 or less is treated as 4 for the divisor.
std::int64_t CountParts(std::string_view utf8, int unitLength);

// The gateway's rule for one recipient: exactly 11 ASCII digits. The
// stand-in keeps its own check rather than the client's, so that a fault in
// the client's rule cannot pass both sides.
bool IsRecipientNumber(std::string_view number);

// Splits the numbers text on the separator; empty pieces are dropped. An
// empty separator leaves the whole text as one number.
std::vector<std::string> SplitNumbers(const std::string& text, const std::string& separator);

// Escapes &, <, >, " and ' for element text and attribute values.
std::string XmlEscape(std::string_view text);

} // namespace sim
