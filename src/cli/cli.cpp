#include "cli/cli.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/daylog.h"
#include "app/error.h"
#include "app/globals.h"
#include "app/utils.h"
#include "gateway/gateway.h"
#include "gateway/itkrvt_oto1.h"
#include "services/mailbox.h"
#include "services/session.h"
#include "store/schema.h"

namespace smevo::cli {
namespace {

const std::vector<std::string> kGlobalValueOptions = {"--user", "--password"};
const std::vector<std::string> kGlobalFlagOptions = {"--password-stdin", "--help"};

constexpr const char* kGlobalHelp =
    "Global options (any command):\n"
    "  --user NAME        account name (default: G_USERNAME of MESSENGER.INI)\n"
    "  --password PASS    password (default: SMEVO_PASSWORD, then G_PASSWORD)\n"
    "  --password-stdin   read the password from the first line of standard input\n"
    "  --help             show help\n";

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

void PrintOverview(std::ostream& out) {
  out << "usage: smevo-cli COMMAND [options]\n\nCommands:\n";
  for (const auto& c : Commands()) {
    out << "  " << c.name;
    for (std::size_t i = c.name.size(); i < 20; ++i)
      out << ' ';
    out << c.synopsis << "\n";
  }
  out << "\n"
      << kGlobalHelp << "\nRun 'smevo-cli COMMAND --help' for a command's options.\n"
      << "Exit status: 0 success, 1 the gateway refused or could not be reached, 2 usage error,\n"
      << "3 local failure (settings, store, files).\n";
}

const Command* FindCommand(const std::string& name) {
  for (const auto& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

Args Parse(int argc, char** argv, const Command** command) {
  Args args;
  *command = nullptr;
  std::vector<std::string> words(argv + 1, argv + argc);
  // The command is the first word that is not an option or an option's value.
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.rfind("--", 0) == 0) {
      std::string name = w, value;
      bool inlineValue = false;
      if (auto eq = w.find('='); eq != std::string::npos) {
        name = w.substr(0, eq);
        value = w.substr(eq + 1);
        inlineValue = true;
      }
      bool takesValue =
          Contains(kGlobalValueOptions, name) || (*command && Contains((*command)->valueOptions, name));
      bool isFlag =
          Contains(kGlobalFlagOptions, name) || (*command && Contains((*command)->flagOptions, name));
      if (takesValue) {
        if (!inlineValue) {
          if (i + 1 >= words.size()) throw UsageError("option " + name + " needs a value");
          value = words[++i];
        }
        args.options[name] = value;
      } else if (isFlag && !inlineValue) {
        args.options[name] = "";
      } else {
        throw UsageError("unknown option " + w);
      }
    } else if (args.command.empty()) {
      args.command = w;
      *command = FindCommand(w);
      if (!*command) throw UsageError("unknown command '" + w + "'");
    } else {
      args.positional.push_back(w);
    }
  }
  return args;
}

void PrintStatus(Context& ctx, const std::string& code, const std::string& text) {
  ctx.err << "状态码 " << code << "：" << text << "\n";
}

int CmdLogin(Context& ctx) {
  if (!ctx.args.positional.empty()) throw UsageError("login takes no arguments");
  if (ctx.args.Has("--remember") && ctx.args.Has("--forget"))
    throw UsageError("--remember and --forget exclude each other");
  std::optional<bool> remember;
  if (ctx.args.Has("--remember")) remember = true;
  if (ctx.args.Has("--forget")) remember = false;
  if (!LoginFirst(ctx, remember)) return kGatewayFailure;
  auto limits = AccountLimits.Get();
  ctx.out << "登录成功：" << LoginName.Get() << "\n"
          << "可用余额:" << Balance.Get() << "\n"
          << "最大短信长度:" << limits.MaxSMSlength << "\n"
          << "每条短信字数:" << limits.UnitSMSlength << "\n"
          << "每次最多号码数:" << limits.MaxUserCount << "\n"
          << "号码分隔符:" << UserSeparator.Get() << "\n";
  return kOk;
}

int CmdPasswd(Context& ctx) {
  std::string oldPassword, newPassword;
  if (ctx.args.positional.size() == 2) {
    oldPassword = std::string(TrimBlanks(ctx.args.positional[0]));
    newPassword = std::string(TrimBlanks(ctx.args.positional[1]));
  } else if (ctx.args.positional.empty() && !ctx.args.Has("--password-stdin")) {
    // Kept off the command line, where other users can read it.
    std::getline(ctx.in, oldPassword);
    std::getline(ctx.in, newPassword);
    oldPassword = std::string(TrimBlanks(oldPassword));
    newPassword = std::string(TrimBlanks(newPassword));
  } else {
    throw UsageError("passwd needs OLD and NEW (or both on standard input)");
  }
  if (oldPassword.empty()) throw UsageError("错误，你没有输入旧企业密码!");
  if (newPassword.empty()) throw UsageError("错误，你没有输入新企业密码!");
  if (!LoginFirst(ctx)) return kGatewayFailure;
  TSetPasswordRsp rsp = SetPassword(oldPassword, newPassword);
  if (rsp.StatusCode != "0") {
    ctx.err << "登录失败，" << rsp.StatusText << "\n";
    PrintStatus(ctx, rsp.StatusCode, rsp.StatusText);
    return kGatewayFailure;
  }
  LoginPassword = newPassword;
  ctx.out << "修改企业登录密码成功\n";
  return kOk;
}

int CmdSignaturePosition(Context& ctx) {
  if (ctx.args.positional.size() != 1) throw UsageError("signature-position needs 'before' or 'after'");
  const std::string& where = ctx.args.positional[0];
  if (where != "before" && where != "after") throw UsageError("signature-position needs 'before' or 'after'");
  if (!LoginFirst(ctx)) return kGatewayFailure;
  std::string position = where == "before" ? "1" : "0";
  int rc = 0;
  try {
    rc = GetITKRVT_OTO().XGQMWZ(LoginName.Get(), LoginPassword.Get(), position);
  } catch (const Error& e) {
    // This channel reports network failures and faults as errors.
    ctx.err << "发生错误：请检查您是否可以正常连接互联网?\n错误对象：" << e.TypeName() << "\n错误原因："
            << e.what() << "\n";
    return kGatewayFailure;
  }
  if (rc == 1) {
    SignaturePosition = position;
    ctx.out << "修改签名位置成功\n";
    return kOk;
  }
  if (rc == -20)
    ctx.err << "登录失败，服务器发生错误\n";
  else if (rc == -1)
    ctx.err << "登录失败，请重新检查您所填写的企业参数。\n";
  else
    ctx.err << "网关未接受签名位置的修改（返回值 " << rc << "）\n";
  return kGatewayFailure;
}

int CmdReceive(Context& ctx) {
  if (!ctx.args.positional.empty()) throw UsageError("receive takes no arguments");
  if (!LoginFirst(ctx)) return kGatewayFailure;
  auto db = OpenStore();
  // Printed before they are stored: the gateway keeps no copy.
  FetchResult r = FetchAndStoreReplies(*db, [&](const std::vector<ReceivedMessage>& messages) {
    for (const auto& m : messages)
      ctx.out << m.number << "\t" << m.userTime << "\t" << m.serviceCode << "\t" << m.content << "\n";
    ctx.out << std::flush;
  });
  if (r.reply.StatusCode != "0") {
    ctx.err << "接收短信失败\n";
    PrintStatus(ctx, r.reply.StatusCode, r.reply.StatusText);
    return kGatewayFailure;
  }
  ctx.out << "共接收 " << r.messages.size() << " 条短信\n";
  if (r.store.notStored == 0) return kOk;
  ctx.err << "有 " << r.store.notStored << " 条短信未能存入收件箱";
  if (r.store.notLogged == 0)
    ctx.err << "，已完整记入当天的日志文件（LOG 目录）\n";
  else
    ctx.err << "，其中 " << r.store.notLogged << " 条也未能写入日志文件，只有上面的输出保留着它们\n";
  return kLocalFailure;
}

int CmdCancel(Context& ctx) {
  if (ctx.args.positional.size() != 1) throw UsageError("cancel needs the message IDENTIFIER");
  const std::string& id = ctx.args.positional[0];
  if (id.empty()) throw UsageError("cancel needs the message IDENTIFIER");
  if (!LoginFirst(ctx)) return kGatewayFailure;
  auto db = OpenStore();
  int deleted = 0;
  TSendSMSRsp rsp = CancelTimedMessage(*db, id, &deleted);
  if (rsp.StatusCode != "0") {
    PrintStatus(ctx, rsp.StatusCode, rsp.StatusText);
    return kGatewayFailure;
  }
  ctx.out << rsp.StatusText << "\n";
  if (deleted == 0) ctx.out << "本地没有标识为 " << id << " 的定时短信\n";
  return kOk;
}

} // namespace

std::vector<Command>& Commands() {
  static std::vector<Command> commands = {
      {"login",
       "log in and show the balance and limits",
       "usage: smevo-cli login [--user NAME --password PASS] [--remember | --forget]\n"
       "Logs in, prints the balance and limits and remembers the account in MESSENGER.INI.\n"
       "  --remember   also remember the password (G_PASSWORD, a file only its owner can read)\n"
       "  --forget     forget a remembered password\n"
       "Without either, a remembered password stays as it is.\n",
       {},
       {"--remember", "--forget"},
       CmdLogin},
      {"passwd",
       "change the account password",
       "usage: smevo-cli passwd [OLD NEW]\n"
       "Changes the account password at the gateway. Without OLD and NEW, reads them from\n"
       "the first two lines of standard input (arguments can be seen by other users).\n",
       {},
       {},
       CmdPasswd},
      {"signature-position",
       "put the signature before or after the text",
       "usage: smevo-cli signature-position before|after\n"
       "Tells the gateway whether the signature goes before or after each message.\n",
       {},
       {},
       CmdSignaturePosition},
      {"receive",
       "fetch replies into the inbox and print them",
       "usage: smevo-cli receive\n"
       "Fetches the messages the gateway holds for the account, prints them (number, gateway\n"
       "time, service number, content; tab-separated) and stores them in the inbox. A message\n"
       "the store cannot take is written whole to the day log (LOG directory) and the command\n"
       "exits 3. Nothing is fetched when the store cannot be written.\n",
       {},
       {},
       CmdReceive},
      {"cancel",
       "cancel a timed message",
       "usage: smevo-cli cancel IDENTIFIER\n"
       "Asks the gateway to drop the timed message and, when it confirms, deletes the local\n"
       "timed record whose identifier matches.\n",
       {},
       {},
       CmdCancel},
  };
  return commands;
}

bool LoginFirst(Context& ctx, std::optional<bool> remember) {
  std::string user = ctx.args.Has("--user") ? ctx.args.Get("--user") : LoginName.Get();
  std::string password;
  if (ctx.args.Has("--password-stdin")) {
    std::getline(ctx.in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
  } else if (ctx.args.Has("--password")) {
    password = ctx.args.Get("--password");
  } else if (const char* env = std::getenv("SMEVO_PASSWORD"); env && *env) {
    password = env;
  } else {
    password = LoginPassword.Get();
  }
  user = std::string(TrimBlanks(user));
  password = std::string(TrimBlanks(password));
  if (user.empty()) throw UsageError("您没有填写用户帐号，请重新填写！ (--user)");
  if (password.empty()) throw UsageError("您没有填写用户密码，请重新填写！ (--password)");
  TSendAuthUserRsp rsp = LoginAndApply(user, password, remember);
  if (rsp.StatusCode != "0") {
    ctx.err << "登录失败，服务器发生错误：" << rsp.StatusText << "\n";
    PrintStatus(ctx, rsp.StatusCode, rsp.StatusText);
    return false;
  }
  return true;
}

std::string ReadInput(Context& ctx, const std::string& path) {
  std::ostringstream ss;
  if (path == "-") {
    ss << ctx.in.rdbuf();
  } else {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw IoError("无法打开文件 " + path);
    ss << f.rdbuf();
  }
  return ss.str();
}

int Main(int argc, char** argv, std::ostream& out, std::ostream& err, std::istream& in) {
  RegisterSendCommands();
  const Command* command = nullptr;
  Args args;
  try {
    args = Parse(argc, argv, &command);
  } catch (const UsageError& e) {
    err << "smevo-cli: " << e.what() << "\n\n";
    PrintOverview(err);
    return kUsage;
  }
  if (!command) {
    if (args.Has("--help")) {
      PrintOverview(out);
      return kOk;
    }
    PrintOverview(err);
    return kUsage;
  }
  if (args.Has("--help")) {
    out << command->help << "\n" << kGlobalHelp;
    return kOk;
  }
  Context ctx{args, out, err, in};
  try {
    InitializeProcess(ExecutablePath(argc > 0 ? argv[0] : "smevo-cli"));
    return command->run(ctx);
  } catch (const UsageError& e) {
    err << "smevo-cli " << command->name << ": " << e.what() << "\n";
    return kUsage;
  } catch (const Error& e) {
    err << "smevo-cli " << command->name << ": " << e.TypeName() << "：" << e.what() << "\n";
    return kLocalFailure;
  } catch (const std::exception& e) {
    err << "smevo-cli " << command->name << ": " << ErrorTypeName(e) << "：" << e.what() << "\n";
    return kLocalFailure;
  }
}

} // namespace smevo::cli
