/*
 * Parses the command line against a shared command table, runs the chosen command with a Context
 * that holds the streams, and turns its result or exception into an exit status. Main first lets
 * the other command files append their entries to the table that Commands() returns. Parse then
 * finds the command by name and sorts the remaining words into options and positional arguments.
 * Commands that talk to the gateway call LoginFirst before any other gateway request; it picks the
 * credentials from the options, standard input, the environment or the settings. Text that came
 * from outside goes through Printable before it is printed.
 */
#include "cli/cli.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "app/daylog.h"
#include "app/error.h"
#include "app/globals.h"
#include "app/utils.h"
#include "gateway/gateway.h"
#include "gateway/signature_service.h"
#include "services/mailbox.h"
#include "services/session.h"
#include "store/schema.h"

namespace smevo::cli {
namespace {

// Options accepted with any command, even before its name. The command's own options only become
// known once its name has been read.
const std::vector<std::string> kGlobalValueOptions = {"--user", "--password"};
// Flags are present or absent; they are stored with an empty value.
const std::vector<std::string> kGlobalFlagOptions = {"--password-stdin", "--help", "--version"};

constexpr const char* kGlobalHelp =
    "全局选项（任何命令均可用）：\n"
    "  --user 帐号        用户帐号（默认为 MESSENGER.INI 中的 G_USERNAME）\n"
    "  --password 密码    用户密码（默认为环境变量 SMEVO_PASSWORD，其次为 G_PASSWORD）；\n"
    "                     命令行参数可被本机其他用户在进程列表中看到，\n"
    "                     请优先使用 --password-stdin 或 SMEVO_PASSWORD\n"
    "  --password-stdin   从标准输入的第一行读取密码\n"
    "  -h, --help         显示帮助\n"
    "  -V, --version      显示版本号\n";

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

void PrintOverview(std::ostream& out) {
  out << "用法：smevo-cli 命令 [选项]\n\n命令：\n";
  for (const auto& c : Commands()) {
    out << "  " << c.name;
    // Pads the name to a 20-column field: "login" (5 characters) gets 15 spaces before its
    // synopsis, and a name of 20 or more characters gets none.
    for (std::size_t i = c.name.size(); i < 20; ++i)
      out << ' ';
    out << c.synopsis << "\n";
  }
  // This goes to standard error after a usage error, and to standard output only for an explicit
  // --help.
  out << "\n"
      << kGlobalHelp << "\n“smevo-cli 命令 --help”显示该命令的选项。\n"
      << "退出状态：0 成功；1 网关拒绝了请求或无法连接；2 用法错误或输入未通过检查；\n"
      << "3 本地错误（设置、数据库、文件）。\n";
}

// Registration all happens in Main before Parse, so the table does not grow while the returned
// pointer is held.
const Command* FindCommand(const std::string& name) {
  for (const auto& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

// Walks the words once, left to right. The command's own options are looked up only after its name
// has been seen, so `--user a login --remember` parses while `--remember login` is refused as an
// unknown option. Any word that does not start with "--" is the command if none has been seen yet,
// and a positional argument otherwise.
Args Parse(int argc, char** argv, const Command** command) {
  Args args;
  *command = nullptr;
  // argv[0], the program path, is not one of the words.
  std::vector<std::string> words(argv + 1, argv + argc);
  for (std::string& w : words) { // the usual short forms
    if (w == "-h") w = "--help";
    if (w == "-V") w = "--version";
  }
  // The command is the first word that is not an option or an option's value.
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.rfind("--", 0) == 0) {
      std::string name = w, value;
      bool inlineValue = false;
      // Only the first '=' splits, so `--name=a=b` gives the value "a=b".
      if (auto eq = w.find('='); eq != std::string::npos) {
        name = w.substr(0, eq);
        value = w.substr(eq + 1);
        inlineValue = true;
      }
      bool takesValue =
          Contains(kGlobalValueOptions, name) || (*command && Contains((*command)->valueOptions, name));
      bool isFlag =
          Contains(kGlobalFlagOptions, name) || (*command && Contains((*command)->flagOptions, name));
      // A pair option takes the next two words and joins them with a newline: `--created A B`
      // stores "A\nB".
      if (*command && Contains((*command)->pairOptions, name) && !inlineValue) {
        if (i + 2 >= words.size()) throw UsageError("选项 " + name + " 需要两个值");
        args.options[name] = words[i + 1] + '\n' + words[i + 2];
        i += 2;
      } else if (takesValue) {
        if (!inlineValue) {
          // A value option at the end of the line has nothing to take.
          if (i + 1 >= words.size()) throw UsageError("选项 " + name + " 需要一个值");
          // The next word is taken as the value even if it begins with "--".
          value = words[++i];
        }
        // `options` keeps the last value of a repeated option, while `given` keeps all of them in
        // order for GetAll.
        args.options[name] = value;
        args.given.emplace_back(name, value);
      } else if (isFlag && !inlineValue) {
        args.options[name] = "";
      } else {
        throw UsageError("未知的选项 " + w);
      }
    } else if (args.command.empty()) {
      args.command = w;
      *command = FindCommand(w);
      // Command names cannot be abbreviated; only an exact name matches.
      if (!*command) throw UsageError("未知的命令“" + w + "”");
    } else {
      args.positional.push_back(w);
    }
  }
  return args;
}

// One line for a refusal or failure of the gateway: what failed, the
// gateway's text and its status code.
void PrintFailure(Context& ctx, const std::string& what, const std::string& code, const std::string& text) {
  // Example: what "登录失败，服务器发生错误：", text "x" and code "5" print "登录失败，服务器发生错误：x（状态码 5）".
  ctx.err << what << text << "（状态码 " << code << "）\n";
}

// --remember and --forget map to the three states of LoginFirst's `remember`: true, false, or
// empty, which leaves the remembered password alone.
int CmdLogin(Context& ctx) {
  if (!ctx.args.positional.empty()) throw UsageError("login 不接受参数");
  if (ctx.args.Has("--remember") && ctx.args.Has("--forget"))
    throw UsageError("--remember 与 --forget 不能同时使用");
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

// The two passwords come either both from positional arguments or both from the first two lines of
// standard input.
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
    // With --password-stdin, LoginFirst reads the password from the first line of standard input,
    // which is the line that would hold the old password here. So that case is refused, as is any
    // other argument count.
    throw UsageError("passwd 需要旧密码和新密码两个参数（或都从标准输入读取）");
  }
  // The window's checks, but the confirmation field: the command has none.
  if (auto refusal = CheckPasswordChange(oldPassword, newPassword, nullptr)) throw UsageError(refusal->text);
  // The checks run before the login, so a refused change costs no gateway round trip.
  if (!LoginFirst(ctx)) return kGatewayFailure;
  TSetPasswordRsp rsp = SetPassword(oldPassword, newPassword);
  // Status "0" is the gateway's acceptance; any other code is printed with its text.
  if (rsp.StatusCode != "0") {
    PrintFailure(ctx, "修改企业密码失败：", rsp.StatusCode, rsp.StatusText);
    return kGatewayFailure;
  }
  ctx.out << "修改企业登录密码成功\n";
  // The gateway has already changed the password. What follows only reports whether a remembered
  // copy followed it, and the command exits 0 either way.
  switch (KeepPasswordInStep(LoginName.Get(), newPassword)) {
  case RememberedPassword::InSettings: ctx.out << "已记住的密码已同时更新\n"; break;
  case RememberedPassword::KeyringUnreachable:
    ctx.out << "密码记在桌面程序的密钥环中，命令行无法更新：请在桌面程序中用新密码登录并勾选“记住密码”\n";
    break;
  case RememberedPassword::NotRemembered:
  case RememberedPassword::InKeyring: break;
  }
  return kOk;
}

int CmdSignaturePosition(Context& ctx) {
  if (ctx.args.positional.size() != 1)
    throw UsageError("signature-position 需要参数 before（签名在前）或 after（签名在后）");
  const std::string& where = ctx.args.positional[0];
  if (where != "before" && where != "after")
    throw UsageError("signature-position 需要参数 before（签名在前）或 after（签名在后）");
  if (!LoginFirst(ctx)) return kGatewayFailure;
  // The gateway's position code: "1" puts the signature before the content, "0" after it.
  std::string position = where == "before" ? "1" : "0";
  int rc = 0;
  try {
    rc = SignatureServiceAtEndpoint().SetSignaturePosition(LoginName.Get(), LoginPassword.Get(), position);
  } catch (const Error& e) {
    // This channel reports network failures and faults as errors.
    ctx.err << "发生错误：请检查您是否可以正常连接互联网?\n错误对象：" << e.TypeName() << "\n错误原因："
            << e.what() << "\n";
    return kGatewayFailure;
  }
  // 1 is acceptance, and only then is the new position kept in the SignaturePosition global. -20
  // and -1 get their own messages; any other value is printed as it is.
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
  if (!ctx.args.positional.empty()) throw UsageError("receive 不接受参数");
  if (!LoginFirst(ctx)) return kGatewayFailure;
  // The store is opened before the fetch, so if opening it throws, nothing is taken from the
  // gateway.
  auto db = OpenStore();
  // Printed before they are stored: the gateway keeps no copy.
  FetchResult r = FetchAndStoreReplies(*db, [&](const std::vector<ReceivedMessage>& messages) {
    for (const auto& m : messages)
      ctx.out << Printable(ctx, m.number) << "\t" << Printable(ctx, m.userTime) << "\t"
              << Printable(ctx, m.serviceCode) << "\t" << Printable(ctx, m.content) << "\n";
    // Flushed so that the messages are on the output even if storing them fails afterwards.
    ctx.out << std::flush;
  });
  if (r.reply.StatusCode != "0") {
    PrintFailure(ctx, "接收短信失败：", r.reply.StatusCode, r.reply.StatusText);
    return kGatewayFailure;
  }
  ctx.out << "共接收 " << r.messages.size() << " 条短信\n";
  // Messages that reached neither the store nor the day log survive only in the printed output. In
  // either failure case the exit status is 3.
  if (r.store.notStored == 0) return kOk;
  ctx.err << "有 " << r.store.notStored << " 条短信未能存入收件箱";
  if (r.store.notLogged == 0)
    ctx.err << "，已完整记入当天的日志文件（LOG 目录）\n";
  else
    ctx.err << "，其中 " << r.store.notLogged << " 条也未能写入日志文件，只有上面的输出保留着它们\n";
  return kLocalFailure;
}

int CmdCancel(Context& ctx) {
  if (ctx.args.positional.size() != 1) throw UsageError("cancel 需要定时短信的标识");
  const std::string& id = ctx.args.positional[0];
  if (id.empty()) throw UsageError("cancel 需要定时短信的标识");
  if (!LoginFirst(ctx)) return kGatewayFailure;
  auto db = OpenStore();
  int deleted = 0;
  // `deleted` receives the number of local timed records that were removed.
  TSendSMSRsp rsp = CancelTimedMessage(*db, id, &deleted);
  if (rsp.StatusCode != "0") {
    PrintFailure(ctx, "取消定时短信失败：", rsp.StatusCode, rsp.StatusText);
    return kGatewayFailure;
  }
  ctx.out << rsp.StatusText << "\n";
  // A gateway acceptance with no matching local record still exits 0.
  if (deleted == 0) ctx.out << "本地没有标识为 " << id << " 的定时短信\n";
  return kOk;
}

} // namespace

// Built once, on the first call. The Register functions append to this same vector, so the
// overview lists these five commands first and the registered ones after them, in registration
// order.
std::vector<Command>& Commands() {
  static std::vector<Command> commands = {
      {"login",
       "登录，显示余额与帐号限额",
       "用法：smevo-cli login [--user 帐号 --password-stdin] [--remember | --forget]\n"
       "登录，显示余额与帐号限额，并在 MESSENGER.INI 中记住帐号。\n"
       "  --remember   同时记住密码（G_PASSWORD，该文件只有所有者可读）\n"
       "  --forget     忘记已记住的密码\n"
       "两者都不给时，已记住的密码保持不变。\n",
       {},
       {"--remember", "--forget"},
       CmdLogin},
      {"passwd",
       "修改帐号密码",
       "用法：smevo-cli passwd [旧密码 新密码]\n"
       "在网关修改帐号密码。不给参数时从标准输入的前两行读取旧密码与新密码\n"
       "（命令行参数可被本机其他用户看到）。已记住的密码随之更新。\n",
       {},
       {},
       CmdPasswd},
      {"signature-position",
       "设置签名在短信内容之前或之后",
       "用法：smevo-cli signature-position before|after\n"
       "告诉网关签名放在每条短信内容之前（before）还是之后（after）。\n",
       {},
       {},
       CmdSignaturePosition},
      {"receive",
       "接收短信：存入收件箱并逐条打印",
       "用法：smevo-cli receive\n"
       "取回网关为本帐号保存的短信，逐条打印：号码、网关时间、特服号、内容\n"
       "（以制表符分隔；输出到终端时控制字符以转义形式显示），再存入收件箱。\n"
       "无法存入的短信完整记入当天的日志（LOG 目录），命令以状态 3 结束；\n"
       "本地数据库无法写入时不接收（短信仍留在服务器上）。\n",
       {},
       {},
       CmdReceive},
      {"cancel",
       "取消一条定时短信",
       "用法：smevo-cli cancel 标识\n"
       "请网关取消这条定时短信；网关确认后删除本地标识相同的定时记录。\n",
       {},
       {},
       CmdCancel},
  };
  return commands;
}

// The password is taken from the first of these that applies: the first line of standard input,
// --password, a non-empty SMEVO_PASSWORD, then the remembered settings value. The account is
// --user or the remembered login name.
bool LoginFirst(Context& ctx, std::optional<bool> remember) {
  std::string user = ctx.args.Has("--user") ? ctx.args.Get("--user") : LoginName.Get();
  std::string password;
  if (ctx.args.Has("--password-stdin")) {
    std::getline(ctx.in, password);
    // Drops a trailing '\r' from a CRLF line.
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
  // The refusal names the option to correct: " (--user)" for the account, " (--password)" for
  // anything else.
  if (auto refusal = CheckLoginInput(user, password))
    throw UsageError(refusal->text +
                     (refusal->field == CredentialField::Account ? " (--user)" : " (--password)"));
  // Returns false only when the gateway refuses. Input refused by the checks above throws
  // UsageError instead, which exits 2.
  TSendAuthUserRsp rsp = LoginAndApply(user, password, remember);
  if (rsp.StatusCode != "0") {
    PrintFailure(ctx, "登录失败，服务器发生错误：", rsp.StatusCode, rsp.StatusText);
    return false;
  }
  return true;
}

std::string Printable(const Context& ctx, const std::string& text) {
  // Escapes only when Main saw standard output on a terminal; redirected output gets the bytes
  // exactly.
  return ctx.outIsTerminal ? EscapeControlChars(text) : text;
}

std::string ReadInput(Context& ctx, const std::string& path) {
  std::ostringstream ss;
  // "-" reads whatever remains of ctx.in, to its end.
  if (path == "-") {
    ss << ctx.in.rdbuf();
  } else {
    // A directory opens as a stream that reads nothing: it would pass as an
    // empty file ("no numbers") instead of the mistake it is.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw IoError("无法读取文件 " + path + "：这是一个目录");
    std::ifstream f(path, std::ios::binary);
    // Only a failure to open or a read error (bad) throws; a short or empty file is returned as it
    // is.
    if (!f) throw IoError("无法打开文件 " + path);
    ss << f.rdbuf();
    if (f.bad()) throw IoError("无法读取文件 " + path);
  }
  return ss.str();
}

// Exit status: 0 for success, 1 for a gateway refusal or no connection, 2 for usage, 3 for a local
// failure, as PrintOverview tells the user.
int Main(int argc, char** argv, std::ostream& out, std::ostream& err, std::istream& in) {
  // Registration comes before parsing so that FindCommand and the overview see every command.
  RegisterSendCommands();
  RegisterRecordCommands();
  RegisterServeCommands();
  RegisterPhraseCommands();
  RegisterCustomerCommands();
  const Command* command = nullptr;
  Args args;
  try {
    args = Parse(argc, argv, &command);
  } catch (const UsageError& e) {
    err << "smevo-cli：" << e.what() << "\n\n";
    PrintOverview(err);
    return kUsage;
  }
  // --version is answered before the command is checked, so it works with or without one.
  if (args.Has("--version")) {
    out << "smevo-cli " << SMEVO_VERSION << "\n";
    return kOk;
  }
  // With no command, --help prints the overview to standard output; anything else prints it to
  // standard error and exits 2.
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
  // Output counts as a terminal only when `out` is the real standard output and that is a tty. Any
  // other stream, such as a string stream, gets text unescaped.
  Context ctx{args, out, err, in, &out == &std::cout && ::isatty(STDOUT_FILENO) == 1};
  try {
    // InitializeProcess runs only after the help and version answers, so those two run without it.
    InitializeProcess(ExecutablePath(argc > 0 ? argv[0] : "smevo-cli"));
    return command->run(ctx);
  } catch (const UsageError& e) {
    err << "smevo-cli " << command->name << "：" << e.what() << "\n（“smevo-cli " << command->name
        << " --help”显示用法）\n";
    return kUsage;
  } catch (const Error& e) {
    err << "smevo-cli " << command->name << "：" << e.TypeName() << "：" << e.what() << "\n";
    return kLocalFailure;
  } catch (const std::exception& e) {
    err << "smevo-cli " << command->name << "：" << ErrorTypeName(e) << "：" << e.what() << "\n";
    return kLocalFailure;
  }
}

} // namespace smevo::cli
