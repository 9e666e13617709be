// Imports from files: "customers import" (customer records from a text file
// or a workbook, stored as the customer editor's "导入" stores them) and the
// workbook numbers of send/schedule --to-file.
#include <algorithm>
#include <iostream>

#include "app/datetime.h"
#include "app/error.h"
#include "cli/cli.h"
#include "importing/customer_import.h"
#include "importing/import_input.h"
#include "importing/number_import.h"
#include "importing/text_file.h"
#include "importing/workbook.h"
#include "sending/recipients.h"
#include "store/customers.h"
#include "store/dictionary.h"
#include "store/groups.h"
#include "store/schema.h"

namespace smevo::cli {
namespace {

std::string ChosenSheet(Context& ctx, Workbook& book) {
  if (book.SheetNames().empty()) throw WorkbookError("工作簿中没有数据表");
  if (!ctx.args.Has("--sheet")) return book.SheetNames().front();
  const std::string sheet = ctx.args.Get("--sheet");
  for (const std::string& s : book.SheetNames())
    if (s == sheet) return sheet;
  std::string known;
  for (const std::string& s : book.SheetNames())
    known += (known.empty() ? "" : "、") + s;
  throw UsageError("工作簿中没有数据表“" + sheet + "”（有：" + known + "）");
}

} // namespace

ImportInput OpenImportInput(Context& ctx, const std::string& path) {
  if (path == "-") return ImportInput::FromBytes(ReadInput(ctx, "-"), "-");
  return ImportInput::Open(path);
}

int CustomersImport(Context& ctx) {
  const auto& pos = ctx.args.positional;
  if (pos.empty() || pos[0] != "import") throw UsageError("用法：smevo-cli customers import 文件 [选项]");
  if (pos.size() != 2) throw UsageError(pos.size() < 2 ? "请给出要导入的文件" : "多余的参数“" + pos[2] + "”");
  std::string birthday = "1900-01-01";
  if (ctx.args.Has("--birthday")) {
    birthday = ctx.args.Get("--birthday");
    if (birthday.size() != 10 || !ParseDateTime(birthday))
      throw UsageError("--birthday 应为日期 yyyy-mm-dd，而不是“" + birthday + "”");
  }

  // The records first, whole: a file that cannot be read imports nothing. A
  // workbook (by its content, or a .csv by its name) is read by column names,
  // as the window reads it; anything else as text lines.
  const ImportInput input = OpenImportInput(ctx, pos[1]);
  std::vector<CustomerImportRecord> records;
  if (ctx.args.Has("--sheet") || input.IsWorkbook() || input.NamedCsv()) {
    std::unique_ptr<Workbook> book = OpenWorkbook(input);
    const std::string sheet = ChosenSheet(ctx, *book);
    const RecordColumns columns = DetectRecordColumns(book->ColumnNames(sheet));
    if (!columns.Usable()) throw FormatError("错误，没有手机号码或者客户姓名这两个字段。");
    records = RecordsFromSheet(*book, sheet, columns);
  } else {
    records = RecordsFromLines(ReadTextLines(input.Path()));
  }

  if (!LoginFirst(ctx)) return kGatewayFailure;
  auto db = OpenStore();
  CustomerImportChoice choice;
  choice.industry = ChosenIndustry(ctx, *db);
  choice.birthday = birthday;
  for (const std::string& name : ctx.args.GetAll("--group"))
    choice.groups.push_back(GroupCode(*db, name));

  const CustomerImportReport report = ImportCustomers(*db, records, choice);
  ctx.out << report.Text() << "\n";
  return report.stored.failed > 0 ? kLocalFailure : kOk;
}

std::string WorkbookNumbers(Context& ctx, const ImportInput& input) {
  std::unique_ptr<Workbook> book = OpenWorkbook(input);
  const std::string sheet = ChosenSheet(ctx, *book);
  const std::vector<std::string> names = book->ColumnNames(sheet);
  std::size_t column = 0;
  if (ctx.args.Has("--column")) {
    const std::string wanted = ctx.args.Get("--column");
    auto it = std::find(names.begin(), names.end(), wanted);
    if (it == names.end()) {
      std::string known;
      for (const std::string& n : names)
        known += (known.empty() ? "" : "、") + n;
      throw UsageError("数据表“" + sheet + "”中没有“" + wanted + "”这一列（有：" + known + "）");
    }
    column = static_cast<std::size_t>(it - names.begin());
  } else if (names.size() != 1) {
    throw UsageError("请用 --column 列名 指出号码所在的列");
  }
  const CarrierNumbers numbers = NumbersFromSheet(*book, sheet, column);
  if (const std::string dropped = DroppedNumbersText(numbers.dropped); !dropped.empty())
    ctx.err << dropped << "\n";
  // As the compose page adds them: each carrier's list in turn, a number
  // already in the text skipped.
  NumberBox box;
  for (const auto* list : {&numbers.mobile, &numbers.unicom, &numbers.telecom})
    for (const std::string& n : *list)
      box.Add(n);
  return box.Text();
}

std::string TextFileNumbers(const ImportInput& input) {
  std::string text;
  for (const std::string& line : ReadTextLines(input.Path())) {
    // A line that is one number as people write it ("138 0013 8000",
    // "+86 13800138000") gives its 11 digits; any other line is read by the
    // number box's rules.
    if (std::optional<std::string> number = WrittenMobileNumber(line))
      text += *number;
    else
      text += line;
    text += "\n";
  }
  return text;
}

} // namespace smevo::cli
