// smevo-cli: the core from a shell. Each command logs in first, as the desktop
// program does at start, and uses the same SMEVO_HOME, settings and store.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace smevo {
class Database;
class ImportInput;
} // namespace smevo

namespace smevo::cli {

enum ExitCode : int { kOk = 0, kGatewayFailure = 1, kUsage = 2, kLocalFailure = 3 };

// Parsed command line: the command, its positional arguments and its options
// (--name value, or --flag with an empty value).
struct Args {
  std::string command;
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  // Every option in command-line order, repeated ones included.
  std::vector<std::pair<std::string, std::string>> given;
  bool Has(const std::string& name) const { return options.count(name) > 0; }
  std::string Get(const std::string& name, const std::string& def = {}) const {
    auto it = options.find(name);
    return it == options.end() ? def : it->second;
  }
  // Every value of a repeated option, in order.
  std::vector<std::string> GetAll(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [n, v] : given)
      if (n == name) values.push_back(v);
    return values;
  }
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Context {
  Args args;
  std::ostream& out;
  std::ostream& err;
  std::istream& in;
  // Standard output is a terminal: outside text (what a phone user sent) is
  // printed with its control characters escaped; a file gets it exactly.
  bool outIsTerminal = false;
};

// Outside text as it may be printed to ctx.out.
std::string Printable(const Context& ctx, const std::string& text);

struct Command {
  std::string name;
  std::string synopsis;                  // one line for the overview
  std::string help;                      // full text for --help
  std::vector<std::string> valueOptions; // options that take a value
  std::vector<std::string> flagOptions;  // options without a value
  std::function<int(Context&)> run;
  // Options that take two values ("--created FROM TO"), kept as
  // "FROM\nTO" (see PairOption).
  std::vector<std::string> pairOptions = {};
};

// All commands; the sending commands register themselves in cli_send.cpp,
// the record listings in cli_records.cpp.
std::vector<Command>& Commands();
void RegisterSendCommands();
void RegisterRecordCommands();
// The background service (cli_serve.cpp).
void RegisterServeCommands();
void RegisterPhraseCommands();   // cli_phrases.cpp
void RegisterCustomerCommands(); // cli_customers.cpp
// cli_customers.cpp: a customer group named on the command line (its name or
// "上级/名称"), an industry by name, and --industry or the first industry.
std::int64_t GroupCode(Database& db, const std::string& given);
std::int64_t IndustryCode(Database& db, const std::string& name);
std::int64_t ChosenIndustry(Context& ctx, Database& db);
// cli_import.cpp: "customers import FILE": the records read whole, then the
// login, then one transaction.
int CustomersImport(Context& ctx);
// The file of `customers import` and `send --to-file`, read once ("-":
// standard input).
ImportInput OpenImportInput(Context& ctx, const std::string& path);
// The numbers of a workbook column for send/schedule --to-file with --sheet
// and --column, joined by ";" as the compose page's file import adds them;
// the values that are no carrier's number are reported on ctx.err.
std::string WorkbookNumbers(Context& ctx, const ImportInput& input);
// The lines of a text file of numbers for the number box's rules; a line
// that is one number written in groups gives its 11 digits.
std::string TextFileNumbers(const ImportInput& input);

// Logs in with --user/--password (or --password-stdin, SMEVO_PASSWORD) or,
// failing those, the account in the settings. Prints the refusal and returns
// false when the gateway does not accept it.
// remember: keep (true) or forget (false) the password in the settings;
// empty leaves the remembered password as it is.
bool LoginFirst(Context& ctx, std::optional<bool> remember = std::nullopt);

// Reads a whole file, or standard input for "-". Throws IoError.
std::string ReadInput(Context& ctx, const std::string& path);

int Main(int argc, char** argv, std::ostream& out, std::ostream& err, std::istream& in);

} // namespace smevo::cli
