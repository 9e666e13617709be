// The record listings: history, timed and inbox print the rows of the
// sent-history, timed-message and inbox pages through the same list
// statements (a table; with --export the pages' export file, "-" for
// standard output). They read the local store only: no login.
#include <algorithm>
#include <chrono>
#include <iostream>

#include "app/datetime.h"
#include "app/error.h"
#include "app/gbk.h"
#include "app/utils.h"
#include "cli/cli.h"
#include "store/inbox.h"
#include "store/list_export.h"
#include "store/messages.h"
#include "store/row_source.h"
#include "store/schema.h"

namespace smevo::cli {
namespace {

// One column of a listing: the store field handed to the row source, the table title, the table
// width and the format applied to each cell. Export lists set only field and format, since
// FormatOf passes on nothing else, so their titles are empty and their widths 0.
struct Column {
  const char* field;
  const char* title;
  int width; // display columns the table gives it (wider texts push on)
  // Left value-initialized unless a column names kDateTime, kOneLine or another CellFormat; table
  // and export both run each cell through Apply.
  CellFormat format = {};
};

// Date-time cells; the table columns that use it are 19 wide.
const CellFormat kDateTime{CellFormat::Kind::DateTime, {}};
// A message's numbers, stored one per line (CR LF), on the table's one line.
const CellFormat kOneLine{CellFormat::Kind::OneLine, {}};

// Display columns of a UTF-8 text on a terminal: East Asian wide characters take two.
std::size_t DisplayWidth(std::string_view text) {
  // The lead byte of each sequence gives its length and width: below 0x80 one byte and one column,
  // below 0xE0 two bytes and one column, below 0xF0 three bytes, otherwise four, both of these two
  // columns. Example: "发送标志" is four 3-byte characters, 12 bytes, so width 8.
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    width += length >= 3 ? 2 : 1;
    i += length;
  }
  return width;
}

// Writes the cell, pads it with spaces to the column's width and adds two separating spaces. The
// last cell gets neither, so lines end without blanks. A text wider than its column gets no
// padding, only the two spaces, and moves the later cells right. Example: "手机号码" (width 8) in an
// 11 column gets 3 spaces plus 2.
void PrintCell(Context& ctx, const std::string& text, const Column& column, bool last) {
  // Width is measured on the printable form because that is what reaches the terminal.
  const std::string shown = Printable(ctx, text);
  ctx.out << shown;
  if (last) return;
  const std::size_t width = DisplayWidth(shown);
  for (std::size_t i = width; i < static_cast<std::size_t>(column.width); ++i)
    ctx.out << ' ';
  ctx.out << "  ";
}

// The rows as a table with a title line; the number of rows.
std::int64_t PrintTable(Context& ctx, RowSource& source, const std::vector<Column>& columns) {
  // Titles go through PrintCell too, so they line up with the cells below.
  for (std::size_t i = 0; i < columns.size(); ++i)
    PrintCell(ctx, columns[i].title, columns[i], i + 1 == columns.size());
  ctx.out << "\n";
  // Field names in column order, so block.Cell(r, i) is columns[i]'s value.
  std::vector<std::string> fields;
  for (const Column& c : columns)
    fields.emplace_back(c.field);
  // The count ForEachBlock returns is the table's row count; the title line is not counted.
  const std::int64_t rows = source.ForEachBlock(
      [&](const RowBlock& block) {
        for (std::size_t r = 0; r < block.Rows(); ++r) {
          for (std::size_t i = 0; i < columns.size(); ++i)
            PrintCell(ctx, columns[i].format.Apply(block.Cell(r, i)), columns[i], i + 1 == columns.size());
          ctx.out << "\n";
        }
      },
      fields);
  ctx.out << std::flush;
  return rows;
}

// --export FILE: the page's export; "-" writes it to standard output. A list
// without rows writes no file.
void Export(Context& ctx, RowSource& source, const ExportFormat& format, const std::string& path) {
  // With "-" the GBK bytes go to standard output as WriteExport produces them, so the count
  // message goes out only for a real file, where it would not mix with the data.
  ExportResult result;
  if (path == "-") {
    result =
        WriteExport(source, format, [&](std::string_view gbk) { ctx.out.write(gbk.data(), gbk.size()); });
    ctx.out << std::flush;
  } else {
    result = ExportToFile(source, format, path);
    ctx.err << "已导出 " << result.rows << " 条记录" << (result.rows == 0 ? "（没有记录，未写文件）" : "")
            << "\n";
  }
  // Reported for both targets: WriteExport and ExportToFile both return this flag.
  if (result.replacedCharacters) ctx.err << "有的字符无法用 GBK 表示，已写为“?”\n";
}

// Copies the trimmed view into an owned string before the temporary it views can go away.
std::string Trimmed(const std::string& text) { return std::string(TrimBlanks(text)); }

// Any text ParseDateTime rejects becomes a usage error that names the option.
TimePoint DateOption(const std::string& option, const std::string& text) {
  auto parsed = ParseDateTime(text);
  if (!parsed) throw UsageError(option + " 应为日期 yyyy-mm-dd，而不是“" + text + "”");
  return *parsed;
}

// --from/--to as the pages open: from a week ago to tomorrow.
DayRange HistoryOptions(Context& ctx) {
  // Both defaults are taken from the same Now(), so the default range is seven days back to one
  // day ahead. HistoryDays then turns the two points into the day range the lists filter by.
  const TimePoint now = Now();
  const TimePoint from =
      ctx.args.Has("--from") ? DateOption("--from", ctx.args.Get("--from")) : now - std::chrono::days(7);
  const TimePoint to =
      ctx.args.Has("--to") ? DateOption("--to", ctx.args.Get("--to")) : now + std::chrono::days(1);
  return HistoryDays(from, to);
}

// Absent option means no filter. The value holds two dates separated by a line break. Without one,
// find gives npos and npos + 1 wraps to 0, so both halves are the whole value and the range is
// that single day.
std::optional<DayRange> WholeDaysOption(Context& ctx, const std::string& option) {
  if (!ctx.args.Has(option)) return std::nullopt;
  const std::string value = ctx.args.Get(option);
  const std::size_t split = value.find('\n');
  return WholeDays(DateOption(option, value.substr(0, split)), DateOption(option, value.substr(split + 1)));
}

// Only field and format go into the export; title and width are dropped.
ExportFormat FormatOf(const std::vector<Column>& columns) {
  ExportFormat format;
  for (const Column& c : columns)
    format.columns.push_back({c.field, c.format});
  return format;
}

// These commands take options only; the first leftover word is named in the error.
void NoArguments(Context& ctx) {
  if (!ctx.args.positional.empty()) throw UsageError("多余的参数“" + ctx.args.positional[0] + "”");
}

// --by defaults to number; any other value than the two is a usage error before the store is
// opened.
int CmdHistory(Context& ctx) {
  NoArguments(ctx);
  const std::string by = ctx.args.Get("--by", "number");
  if (by != "number" && by != "content") throw UsageError("--by 应为 content 或 number");
  const DayRange days = HistoryOptions(ctx);
  // The trimmed content fragment filters both modes.
  const std::string content = Trimmed(ctx.args.Get("--content"));
  auto db = OpenStore();
  if (by == "content") {
    // Content mode groups by message, so a number fragment has nothing to match there.
    if (ctx.args.Has("--number")) throw UsageError("--number 只用于 --by number");
    RowSource source(*db, SentByContentList(days, content));
    if (ctx.args.Has("--export")) {
      // The content export has no FSJG column, unlike the table.
      Export(ctx, source,
             FormatOf({{"FSMC", "", 0},
                       {"DXMC", "", 0},
                       {"FSSL", "", 0},
                       {"XXNR", "", 0},
                       {"ZHXGRQ", "", 0, kDateTime}}),
             ctx.args.Get("--export"));
    } else {
      PrintTable(ctx, source,
                 {{"FSMC", "发送标志", 8},
                  {"DXMC", "短信类型", 8},
                  {"FSSL", "发送数量", 8},
                  {"ZHXGRQ", "发送时间", 19, kDateTime},
                  {"FSJG", "状态描述", 8},
                  {"XXNR", "短信内容", 0}});
    }
    // Returns here so the number-mode list below is never built for content mode.
    return kOk;
  }
  // Number mode: one row per number, filtered by the trimmed number and content fragments.
  RowSource source(*db, SentByNumberList(days, Trimmed(ctx.args.Get("--number")), content));
  if (ctx.args.Has("--export")) {
    Export(ctx, source,
           FormatOf({{"FSMC", "", 0},
                     {"DXMC", "", 0},
                     {"SJHM", "", 0},
                     {"XXNR", "", 0},
                     {"FSSJ", "", 0, kDateTime},
                     {"FSJG", "", 0}}),
           ctx.args.Get("--export"));
  } else {
    PrintTable(ctx, source,
               {{"FSMC", "发送标志", 8},
                {"DXMC", "短信类型", 8},
                {"SJHM", "手机号码", 11},
                {"FSSJ", "发送时间", 19, kDateTime},
                {"FSJG", "状态描述", 8},
                {"XXNR", "短信内容", 0}});
  }
  return kOk;
}

// No --export here; either date filter may be absent, and each one given covers whole days.
int CmdTimed(Context& ctx) {
  NoArguments(ctx);
  const auto created = WholeDaysOption(ctx, "--created");
  const auto scheduled = WholeDaysOption(ctx, "--scheduled");
  auto db = OpenStore();
  RowSource source(*db, TimedMessageList(created, scheduled));
  // The GUID lives in FSJG, shown 38 wide as the identifier cancel takes; kOneLine puts a
  // message's several numbers on one table line.
  PrintTable(ctx, source,
             {{"FSSJ", "发送时间", 19, kDateTime},
              {"ZHXGRQ", "最后修改日期", 19, kDateTime},
              {"FSJG", "标识", 38},
              {"SJHM", "手机号码", 11, kOneLine},
              {"XXNR", "短信内容", 0}});
  return kOk;
}

// Same default date range as history; content and number fragments are trimmed before filtering.
int CmdInbox(Context& ctx) {
  NoArguments(ctx);
  const DayRange days = HistoryOptions(ctx);
  auto db = OpenStore();
  RowSource source(*db,
                   InboxList(days, Trimmed(ctx.args.Get("--content")), Trimmed(ctx.args.Get("--number"))));
  if (ctx.args.Has("--export")) {
    // Same OneLine format as kOneLine, written out inline. YHSJ is printed as stored in both the
    // export and the table, with no date format.
    Export(ctx, source,
           FormatOf({{"SJHM", "", 0, {CellFormat::Kind::OneLine, {}}},
                     {"XXNR", "", 0},
                     {"SPCODE", "", 0},
                     {"JSSJ", "", 0, kDateTime},
                     {"YHSJ", "", 0}}),
           ctx.args.Get("--export"));
  } else {
    PrintTable(ctx, source,
               {{"JSMC", "回复标志", 8},
                {"SJHM", "手机号码", 11, kOneLine},
                {"JSSJ", "接收时间", 19, kDateTime},
                {"HFSJ", "回复时间", 19, kDateTime},
                {"YHSJ", "用户时间", 19},
                {"SPCODE", "服务号码", 8},
                {"XXNR", "短信内容", 0}});
  }
  return kOk;
}

// Appended to each of the three help texts.
constexpr const char* kDatesHelp = "日期写作 yyyy-mm-dd。\n";

} // namespace

// The static flag makes repeat calls add nothing, so each command is listed once.
void RegisterRecordCommands() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& cmds = Commands();
  cmds.push_back(
      {"history",
       "列出已发送的短信（按号码或按内容）",
       std::string("用法：smevo-cli history [--by content|number] [--from 日期] [--to 日期]\n"
                   "                         [--number 号码片段] [--content 内容片段] [--export 文件]\n"
                   "列出“查看历史短信”中的记录：按号码（默认）每个号码一行及网关的结果，\n"
                   "按内容每条短信一行。--from 默认为七天前，--to 默认为明天；\n"
                   "范围从 --from 当天零点起，到 --to 当天 23:59:59 之前止。\n"
                   "片段按原文匹配（%、_ 等不是通配符）；--number 只用于按号码。\n"
                   "--export 写出与窗口相同的导出文件（GBK，制表符分隔，CR LF），\n"
                   "“-”写到标准输出；没有记录时不写文件。\n") +
           kDatesHelp,
       {"--by", "--from", "--to", "--number", "--content", "--export"},
       {},
       CmdHistory});
  // --created and --scheduled sit in the entry's extra list; WholeDaysOption reads each value as
  // two dates.
  cmds.push_back(
      {"timed",
       "列出等待发送的定时短信",
       std::string("用法：smevo-cli timed [--created 起始日期 结束日期] [--scheduled 起始日期 结束日期]\n"
                   "列出“查看定时短信”中等待发送的定时短信，含取消用的标识\n"
                   "（smevo-cli cancel 标识）。--created 按创建日期、--scheduled 按定时日期\n"
                   "筛选，均含首尾两天；不给时不按该日期筛选。\n") +
           kDatesHelp,
       {},
       {},
       CmdTimed,
       {"--created", "--scheduled"}});
  cmds.push_back({"inbox",
                  "列出收件箱中的短信",
                  std::string("用法：smevo-cli inbox [--from 日期] [--to 日期] [--content 内容片段]\n"
                              "                       [--number 号码片段] [--export 文件]\n"
                              "列出“查看接收短信”中的记录，日期范围与 history 相同。\n"
                              "--export 写出与窗口相同的导出文件（“-”为标准输出）。\n") +
                      kDatesHelp,
                  {"--from", "--to", "--content", "--number", "--export"},
                  {},
                  CmdInbox});
}

} // namespace smevo::cli
