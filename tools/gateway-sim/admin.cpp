/*
 * Implements the JSON admin endpoints on top of the simulated gateway state. Every handler is
 * wrapped by Guarded, so an exception from parsing or validation becomes a 400 carrying
 * {"ok":false,"error":reason}. The handlers themselves answer 404 for unknown accounts and unknown
 * admin paths. Incoming text fields must have a GBK form; fault bodies become raw bytes, converted
 * from UTF-8 to GBK or decoded from hex. Outgoing records are turned into JSON by small per-type
 * converters, with byte bodies sent as hex.
 */
#include "admin.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/datetime.h"
#include "app/gbk.h"
#include "app/utils.h"

namespace sim {

namespace {

using nlohmann::json;

constexpr const char* kJson = "application/json; charset=utf-8";
// The list IsFaultKind checks against; order has no effect.
constexpr const char* kFaultKinds[] = {"html", "no_response", "soap_fault", "fault_200",
                                       "drop", "delay",       "form_body",  "raw"};

// Compact output that keeps non-ASCII as UTF-8 and replaces invalid UTF-8 instead of throwing.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void Answer(httplib::Response& res, int status, const json& value) {
  res.status = status;
  res.set_content(Dump(value), kJson);
}

void Refuse(httplib::Response& res, int status, const std::string& reason) {
  Answer(res, status, {{"ok", false}, {"error", reason}});
}

json ParseObject(const std::string& text) {
  // Parsing without exceptions yields a discarded value on malformed input. Malformed input and
  // non-object JSON both end in invalid_argument, and so in a 400.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) throw std::invalid_argument("body is not a JSON object");
  return value;
}

// A text field that must travel as GBK: it has to have a GBK form.
std::string GbkText(const json& object, const char* name, const std::string& fallback) {
  // An absent field takes the fallback. A present null or number is rejected rather than
  // defaulted.
  if (!object.contains(name)) return fallback;
  const json& value = object[name];
  if (!value.is_string()) throw std::invalid_argument(std::string(name) + " must be a string");
  std::string text = value.get<std::string>();
  // Rejects text that has no GBK form, so it cannot fail later when converted for the gateway.
  if (!smevo::FitsGbk(text))
    throw std::invalid_argument(std::string(name) + " has characters GBK cannot carry");
  return text;
}

std::int64_t Integer(const json& object, const char* name, std::int64_t fallback, std::int64_t low,
                     std::int64_t high) {
  // An absent field returns the fallback without the range check. A present value must be an
  // integer within [low, high]; for example, count 0 against 1..1000000 throws "count must lie
  // between 1 and 1000000".
  if (!object.contains(name)) return fallback;
  const json& value = object[name];
  if (!value.is_number_integer()) throw std::invalid_argument(std::string(name) + " must be an integer");
  auto number = value.get<std::int64_t>();
  if (number < low || number > high)
    throw std::invalid_argument(std::string(name) + " must lie between " + std::to_string(low) + " and " +
                                std::to_string(high));
  return number;
}

// Upper bound for fields stored as int, so the casts below cannot overflow.
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
// Balance and mms are limited to plus or minus a quarter of the int64 range.
constexpr std::int64_t kBig = std::numeric_limits<std::int64_t>::max() / 4;

json AccountJson(const Account& a) {
  return {{"user", a.user},
          {"password", a.password},
          {"balance", a.balance},
          {"mms", a.mms},
          {"max_sms_length", a.maxSmsLength},
          {"unit_sms_length", a.unitSmsLength},
          {"max_user_count", a.maxUserCount},
          {"separator", a.separator},
          {"signature_position", a.signaturePosition}};
}

std::string Hex(const std::string& bytes) { return smevo::HexEncode(bytes, 0); }

// Accepts upper- or lower-case digits; for example, "4a" gives 4*16+10 = 74.
std::string FromHex(const std::string& hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Checking for an even length first keeps hex[i + 1] inside the string.
  if (hex.size() % 2 != 0) throw std::invalid_argument("body_hex must have an even number of digits");
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = nibble(hex[i]), low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) throw std::invalid_argument("body_hex holds a non-hexadecimal character");
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

Fault FaultFromJson(const json& object) {
  Fault fault;
  // kind is the one required field; everything else has a default.
  if (!object.contains("kind") || !object["kind"].is_string())
    throw std::invalid_argument("kind is required");
  fault.kind = object["kind"].get<std::string>();
  if (!IsFaultKind(fault.kind)) throw std::invalid_argument("unknown fault kind: " + fault.kind);
  fault.count = static_cast<int>(Integer(object, "count", 1, 1, 1000000));
  fault.delayMs = static_cast<int>(Integer(object, "delay_ms", 0, 0, 600000));
  // 0 is allowed and kept apart from real codes. Any other value must be 100-599, so 42 is
  // rejected on the next line.
  fault.httpStatus = static_cast<int>(Integer(object, "status", 0, 0, 599));
  if (fault.httpStatus != 0 && fault.httpStatus < 100) throw std::invalid_argument("status must be 100-599");
  // body_hex takes precedence over body, and allows bytes that no UTF-8 text could produce.
  if (object.contains("body_hex")) {
    if (!object["body_hex"].is_string()) throw std::invalid_argument("body_hex must be a string");
    fault.body = FromHex(object["body_hex"].get<std::string>());
  } else {
    // The UTF-8 body is stored in its GBK byte form.
    fault.body = smevo::Utf8ToGbk(GbkText(object, "body", ""));
  }
  return fault;
}

// The body goes out as hex because its bytes need not be valid UTF-8.
json FaultJson(const Fault& f) {
  return {{"kind", f.kind},
          {"count", f.count},
          {"delay_ms", f.delayMs},
          {"status", f.httpStatus},
          {"body_hex", Hex(f.body)}};
}

json SentJson(const SentMessage& m) {
  return {{"kind", m.kind},
          {"numbers", m.numbers},
          {"content", m.content},
          {"identify", m.identify},
          {"send_time", m.sendTime},
          {"parts", m.parts},
          {"charged", m.charged},
          {"status", m.status},
          {"status_text", m.statusText},
          {"message_id", m.messageId},
          {"received", m.received},
          {"cancelled", m.cancelled}};
}

json TotalsJson(const SentTotals& t) {
  return {{"submissions", t.submissions},
          {"accepted", t.accepted},
          {"numbers", t.numbers},
          {"charged", t.charged},
          {"refunded", t.refunded}};
}

json TimedJson(const TimedMessage& m) {
  return {{"identify", m.identify},
          {"numbers", m.numbers},
          {"content", m.content},
          {"send_time", m.sendTime},
          {"charged", m.charged}};
}

json RequestJson(const RequestRecord& r) {
  return {{"method", r.method},          {"path", r.path},
          {"soap_action", r.soapAction}, {"content_type", r.contentType},
          {"body_hex", Hex(r.body)},     {"remote_port", r.remotePort}};
}

// Runs an admin handler, turning bad input into a 400 with the reason.
template <class Body> httplib::Server::Handler Guarded(Body body) {
  // The handler keeps its own copy of body. Both catches answer 400; exceptions not derived from
  // std::exception pass through.
  return [body](const httplib::Request& req, httplib::Response& res) {
    try {
      body(req, res);
    } catch (const std::invalid_argument& e) {
      Refuse(res, 400, e.what());
    } catch (const std::exception& e) {
      Refuse(res, 400, e.what());
    }
  };
}

std::string RequiredUser(const httplib::Request& req) {
  std::string user = req.get_param_value("user");
  // A missing parameter and an empty one are both rejected.
  if (user.empty()) throw std::invalid_argument("the query parameter user is required");
  return user;
}

} // namespace

bool IsFaultKind(const std::string& kind) {
  for (const char* known : kFaultKinds)
    if (kind == known) return true;
  return false;
}

// Starts from base and overrides only the fields present. The user is checked after merging, so an
// edit may omit it, but a new account must supply it. unit_sms_length has a minimum of 1; the
// other lengths and counts have a minimum of 0.
Account AccountFromJson(const std::string& jsonText, const Account& base) {
  json object = ParseObject(jsonText);
  Account a = base;
  a.user = GbkText(object, "user", base.user);
  if (a.user.empty()) throw std::invalid_argument("user is required");
  a.password = GbkText(object, "password", base.password);
  a.balance = Integer(object, "balance", base.balance, -kBig, kBig);
  a.mms = Integer(object, "mms", base.mms, -kBig, kBig);
  a.maxSmsLength = static_cast<int>(Integer(object, "max_sms_length", base.maxSmsLength, 0, kIntMax));
  a.unitSmsLength = static_cast<int>(Integer(object, "unit_sms_length", base.unitSmsLength, 1, kIntMax));
  a.maxUserCount = static_cast<int>(Integer(object, "max_user_count", base.maxUserCount, 0, kIntMax));
  a.separator = GbkText(object, "separator", base.separator);
  a.signaturePosition = GbkText(object, "signature_position", base.signaturePosition);
  return a;
}

void RegisterAdmin(httplib::Server& server, GatewayState& state) {
  server.Post("/_admin/accounts", Guarded([&state](const httplib::Request& req, httplib::Response& res) {
                // A new account starts from Account{}, so any field left out takes its default
                // value.
                Account account = AccountFromJson(req.body, Account{});
                state.PutAccount(account);
                Answer(res, 200, {{"ok", true}});
              }));
  // The first regex group is the user name. The body may change every field except the user.
  server.Post(R"(/_admin/accounts/(.+))",
              Guarded([&state](const httplib::Request& req, httplib::Response& res) {
                auto current = state.GetAccount(req.matches[1].str());
                // Returns the void result of Refuse to end the handler early with a 404.
                if (!current) return Refuse(res, 404, "unknown account");
                Account account = AccountFromJson(req.body, *current);
                // A body whose user differs from the path's user is refused with a 400.
                if (account.user != current->user) throw std::invalid_argument("user cannot be renamed");
                state.PutAccount(account);
                Answer(res, 200, {{"ok", true}});
              }));
  server.Get(R"(/_admin/accounts/(.+))",
             Guarded([&state](const httplib::Request& req, httplib::Response& res) {
               auto account = state.GetAccount(req.matches[1].str());
               if (!account) return Refuse(res, 404, "unknown account");
               Answer(res, 200, AccountJson(*account));
             }));
  server.Post("/_admin/inbound", Guarded([&state](const httplib::Request& req, httplib::Response& res) {
                json object = ParseObject(req.body);
                // A missing user stays empty, and AddInbound's false result then becomes a 404.
                std::string user = GbkText(object, "user", "");
                InboundMessage message{GbkText(object, "number", ""), GbkText(object, "content", ""),
                                       GbkText(object, "time", smevo::FormatDateTime(smevo::Now())),
                                       GbkText(object, "code", "")};
                if (!state.AddInbound(user, std::move(message))) return Refuse(res, 404, "unknown account");
                Answer(res, 200, {{"ok", true}});
              }));
  server.Get("/_admin/sent", Guarded([&state](const httplib::Request& req, httplib::Response& res) {
               auto sent = state.Sent(RequiredUser(req));
               if (!sent) return Refuse(res, 404, "unknown account");
               json messages = json::array();
               for (const auto& m : sent->messages)
                 messages.push_back(SentJson(m));
               Answer(res, 200, {{"messages", messages}, {"totals", TotalsJson(sent->totals)}});
             }));
  server.Get("/_admin/timed", Guarded([&state](const httplib::Request& req, httplib::Response& res) {
               auto timed = state.Timed(RequiredUser(req));
               if (!timed) return Refuse(res, 404, "unknown account");
               json list = json::array();
               for (const auto& m : *timed)
                 list.push_back(TimedJson(m));
               Answer(res, 200, {{"timed", list}});
             }));
  server.Get("/_admin/requests", Guarded([&state](const httplib::Request&, httplib::Response& res) {
               // Works on the copy returned by Requests.
               RequestLog log = state.Requests();
               json list = json::array();
               for (const auto& r : log.requests)
                 list.push_back(RequestJson(r));
               Answer(res, 200, {{"requests", list}, {"total", log.total}});
             }));
  server.Post("/_admin/faults", Guarded([&state](const httplib::Request& req, httplib::Response& res) {
                state.AddFault(FaultFromJson(ParseObject(req.body)));
                Answer(res, 200, {{"ok", true}});
              }));
  server.Get("/_admin/faults", Guarded([&state](const httplib::Request&, httplib::Response& res) {
               json list = json::array();
               for (const auto& f : state.PendingFaults())
                 list.push_back(FaultJson(f));
               Answer(res, 200, {{"faults", list}});
             }));
  server.Post("/_admin/config", Guarded([&state](const httplib::Request& req, httplib::Response& res) {
                json object = ParseObject(req.body);
                // An absent field keeps the current tolerance. The allowed range -1..52560000
                // matches the command-line option, where -1 means any.
                state.SetTimestampTolerance(static_cast<int>(Integer(
                    object, "timestamp_tolerance_minutes", state.TimestampTolerance(), -1, 52560000)));
                Answer(res, 200, {{"ok", true}});
              }));
  server.Get("/_admin/config", Guarded([&state](const httplib::Request&, httplib::Response& res) {
               Answer(res, 200, {{"timestamp_tolerance_minutes", state.TimestampTolerance()}});
             }));
  server.Post("/_admin/reset", Guarded([&state](const httplib::Request&, httplib::Response& res) {
                state.Reset();
                Answer(res, 200, {{"ok", true}});
              }));
  // Registered after the specific routes, because cpp-httplib tries handlers in registration
  // order; the pattern matches /_admin itself and any path below it.
  auto unknown = [](const httplib::Request&, httplib::Response& res) {
    Refuse(res, 404, "unknown admin path");
  };
  server.Get(R"(/_admin(/.*)?)", unknown);
  server.Post(R"(/_admin(/.*)?)", unknown);
}

} // namespace sim
