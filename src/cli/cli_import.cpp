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

} // namespace

int CustomersImport(Context& ctx) {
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
  const std::int64_t industry = ChosenIndustry(ctx, *db);
  std::vector<std::int64_t> groups;
  for (const std::string& name : ctx.args.GetAll("--group"))
    groups.push_back(GroupCode(*db, name));

  const CustomerImportResult r =
      ImportCustomerRecords(*db, CustomerRowsFromRecords(records, industry, birthday), groups);
  ctx.out << "共 " << records.size() << " 条记录：新增 " << r.added << " 个客户，跳过 "
          << r.invalidNumber + r.duplicate + r.failed << " 条（手机号码不合法 " << r.invalidNumber
          << " 条，号码已存在 " << r.duplicate << " 条，无法保存 " << r.failed << " 条）\n";
  return r.failed > 0 ? kLocalFailure : kOk;
}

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

} // namespace smevo::cli
