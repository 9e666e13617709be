// Imports from files: "customers import" (customer records from a text file
// or a workbook, stored as the customer editor's "导入" stores them) and the
// workbook numbers of send/schedule --to-file.
#include <algorithm>
#include <iostream>

#include "app/datetime.h"
#include "app/error.h"
#include "cli/cli.h"
#include "importing/customer_import.h"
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

std::int64_t IndustryCode(Database& db, const std::string& name) {
  for (const DictionaryRow& row : DictionaryEntries(db, kDictIndustry))
    if (row.ZDMC == name || std::to_string(row.ZDDM) == name) return row.ZDDM;
  throw UsageError("没有名为“" + name + "”的行业");
}

std::int64_t GroupCode(Database& db, const std::string& name) {
  for (const CustomerGroupRow& row : CustomerGroups(db))
    if (row.LBMC == name) return row.LBDM;
  throw UsageError("没有名为“" + name + "”的客户分组");
}

int CmdCustomersImport(Context& ctx) {
  const auto& pos = ctx.args.positional;
  if (pos.empty() || pos[0] != "import") throw UsageError("用法：smevo-cli customers import 文件 [选项]");
  if (pos.size() != 2) throw UsageError(pos.size() < 2 ? "请给出要导入的文件" : "多余的参数“" + pos[2] + "”");
  const std::string& path = pos[1];
  std::string birthday = "1900-01-01";
  if (ctx.args.Has("--birthday")) {
    birthday = ctx.args.Get("--birthday");
    if (birthday.size() != 10 || !ParseDateTime(birthday))
      throw UsageError("--birthday 应为日期 yyyy-mm-dd，而不是“" + birthday + "”");
  }

  // The records first, whole: a file that cannot be read imports nothing.
  std::vector<std::string> records;
  if (ctx.args.Has("--sheet") || LooksLikeWorkbook(path)) {
    std::unique_ptr<Workbook> book = OpenWorkbook(path);
    const std::string sheet = ChosenSheet(ctx, *book);
    const RecordColumns columns = DetectRecordColumns(book->ColumnNames(sheet));
    if (!columns.Usable()) throw FormatError("错误，没有手机号码或者客户姓名这两个字段。");
    records = RecordsFromSheet(*book, sheet, columns);
  } else {
    records = ReadTextLines(path);
  }

  if (!LoginFirst(ctx)) return kGatewayFailure;
  auto db = OpenStore();
  const std::int64_t industry =
      ctx.args.Has("--industry") ? IndustryCode(*db, ctx.args.Get("--industry")) : 0;
  std::vector<std::int64_t> groups;
  if (auto it = ctx.args.allValues.find("--group"); it != ctx.args.allValues.end())
    for (const std::string& name : it->second)
      groups.push_back(GroupCode(*db, name));

  const CustomerImportResult r =
      ImportCustomerRecords(*db, CustomerRowsFromRecords(records, industry, birthday), groups);
  ctx.out << "共 " << records.size() << " 条记录：新增 " << r.added << " 个客户，跳过 "
          << r.invalidNumber + r.duplicate + r.failed << " 条（手机号码不合法 " << r.invalidNumber
          << " 条，号码已存在 " << r.duplicate << " 条，无法保存 " << r.failed << " 条）\n";
  return r.failed > 0 ? kLocalFailure : kOk;
}

} // namespace

std::string WorkbookNumbers(Context& ctx, const std::string& path) {
  std::unique_ptr<Workbook> book = OpenWorkbook(path);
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
  // As the compose page adds them: each carrier's list in turn, a number
  // already in the text skipped.
  NumberBox box;
  for (const auto* list : {&numbers.mobile, &numbers.unicom, &numbers.telecom})
    for (const std::string& n : *list)
      box.Add(n);
  return box.Text();
}

void RegisterImportCommands() {
  static bool done = false;
  if (done) return;
  done = true;
  Commands().push_back(
      {"customers",
       "导入客户资料",
       "用法：smevo-cli customers import 文件 [--sheet 数据表] [--industry 行业] [--group 分组]...\n"
       "                                  [--birthday yyyy-mm-dd]\n"
       "从文本文件或 EXCEL 工作簿（.xls、.xlsx、.csv）导入客户，与客户资料窗口的“导入”相同：\n"
       "文本文件每行一个客户：姓名、手机号码、公司名称、QQ，以空格、TAB、逗号或分号隔开\n"
       "（UTF-8 或 GBK）；工作簿取列名含“姓名”“手机”“公司”“QQ”的列。手机号码不是 11 位\n"
       "数字或已在通讯录中的记录被跳过；全部在一个事务中保存，并报告新增与跳过的条数。\n"
       "  --sheet 数据表     工作簿中的数据表（默认第一个）\n"
       "  --industry 行业    新客户的行业（名称或代码）\n"
       "  --group 分组       新客户所属的分组（名称；可给多次）\n"
       "  --birthday 日期    新客户的出生日期（默认不记录）\n",
       {"--sheet", "--industry", "--group", "--birthday"},
       {},
       CmdCustomersImport});
}

} // namespace smevo::cli
