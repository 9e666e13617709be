/*
 * Serves the two timed-message form endpoints. The body is split into GBK name=value fields,
 * converted to UTF-8, and passed to the state's submit or cancel. The resulting status code is
 * sent back as plain text with HTTP 200.
 */
#include "forms.h"

#include <map>

#include "app/gbk.h"

namespace sim {

namespace {

// name → value (UTF-8); the first occurrence of a name wins. Values are
// taken as they are: the client does not percent-encode them.
std::map<std::string, std::string> ParseForm(const std::string& body) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  // Using <= means an empty body, or a trailing '&', still yields a final empty pair, which is
  // then skipped because its name is empty. For example, "a=1&b" gives a="1" and b="".
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    std::string pair = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::size_t eq = pair.find('=');
    // When there is no '=', substr(0, npos) takes the whole pair as the name.
    std::string name = smevo::GbkToUtf8Lossy(pair.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : smevo::GbkToUtf8Lossy(pair.substr(eq + 1));
    // emplace never overwrites, so the first occurrence of a name wins, and a pair such as "=x" is
    // dropped.
    if (!name.empty()) fields.emplace(std::move(name), std::move(value));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

std::string Get(const std::map<std::string, std::string>& fields, const char* name) {
  auto it = fields.find(name);
  // A missing field reads as an empty string, which the state then judges.
  return it == fields.end() ? std::string() : it->second;
}

} // namespace

Reply HandleForm(GatewayState& state, const std::string& path, const std::string& body) {
  auto form = ParseForm(body);
  // Any path other than kSubmitPath is treated as a cancel.
  Status result =
      path == kSubmitPath
          ? state.SubmitTimed(Get(form, "UserName"), Get(form, "Password"), Get(form, "MobileNumber"),
                              Get(form, "MsgContent"), Get(form, "MsgIdentify"), Get(form, "TimeStamp"))
          : state.CancelTimed(Get(form, "UserName"), Get(form, "Password"), Get(form, "MsgIdentify"));
  // HTTP 200 is used even on failure; the result code in the body carries the outcome.
  return {200, kGbkText, result.code};
}

} // namespace sim
