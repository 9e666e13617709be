// The phrase library from a shell: phrases list, add and delete. They touch
// the local store only (no login), through the same store operations and
// text rules as the phrase library's windows.
#include <iostream>

#include "cli/cli.h"
#include "sending/phrase_text.h"
#include "store/groups.h"
#include "store/phrases.h"
#include "store/row_source.h"
#include "store/schema.h"

namespace smevo::cli {
namespace {

// The group named by --group (a name) or --group-code (a code); none when
// neither is given. A name several groups share must be given as a code.
std::optional<std::int64_t> ChosenGroup(Context& ctx, Database& db) {
  const bool byName = ctx.args.Has("--group"), byCode = ctx.args.Has("--group-code");
  if (byName && byCode) throw UsageError("--group 与 --group-code 不能同时使用");
  if (byCode) {
    const std::string text = ctx.args.Get("--group-code");
    std::int64_t code = 0;
    try {
      std::size_t used = 0;
      code = std::stoll(text, &used);
      if (used != text.size()) throw std::invalid_argument(text);
    } catch (const std::exception&) {
      throw UsageError("--group-code 应为分组代码（整数），而不是“" + text + "”");
    }
    if (!FindPhraseGroup(db, code)) throw UsageError("没有代码为 " + text + " 的短语分组");
    return code;
  }
  if (!byName) return std::nullopt;
  const std::string name = ctx.args.Get("--group");
  const std::vector<std::int64_t> codes = PhraseGroupsNamed(db, name);
  if (codes.empty()) throw UsageError("没有名为“" + name + "”的短语分组");
  if (codes.size() > 1) {
    std::string list;
    for (std::int64_t c : codes)
      list += (list.empty() ? "" : "、") + std::to_string(c);
    throw UsageError("有 " + std::to_string(codes.size()) + " 个短语分组名为“" + name + "”（代码 " + list +
                     "），请用 --group-code 指定");
  }
  return codes.front();
}

int List(Context& ctx, Database& db) {
  if (ctx.args.positional.size() > 1) throw UsageError("多余的参数“" + ctx.args.positional[1] + "”");
  PhraseListFilter filter; // every phrase, those whose group is gone too
  if (std::optional<std::int64_t> group = ChosenGroup(ctx, db)) {
    // As the library lists a group: its phrases and its direct sub-groups'.
    filter.scope = PhraseListFilter::Scope::Group;
    filter.group = *group;
    filter.withSubGroups = true;
  }
  if (ctx.args.Has("--text")) filter.contentContains = ctx.args.Get("--text");
  RowSource rows(db, PhraseList(filter));
  // The blocks hold these columns in this order.
  const std::int64_t count = rows.ForEachBlock(
      [&](const RowBlock& block) {
        for (std::size_t r = 0; r < block.Rows(); ++r)
          ctx.out << block.Cell(r, 0) << "\t" << Printable(ctx, std::string(block.Cell(r, 1))) << "\t"
                  << block.Cell(r, 2) << "\t" << Printable(ctx, std::string(block.Cell(r, 3))) << "\n";
      },
      {"GUID", "LMMC", "ZHXGRQ", "XXNR"});
  ctx.err << "共 " << count << " 个短语\n";
  return kOk;
}

int Add(Context& ctx, Database& db) {
  if (ctx.args.positional.size() > 1) throw UsageError("多余的参数“" + ctx.args.positional[1] + "”");
  if (!ctx.args.Has("--text")) throw UsageError("phrases add 需要 --text 短语内容");
  const PhraseText phrase = CheckPhraseText(ctx.args.Get("--text"));
  if (phrase.refusal) throw UsageError(*phrase.refusal);
  // Without a group the phrase is ungrouped (listed under "未分组短语").
  const std::int64_t group = ChosenGroup(ctx, db).value_or(0);
  ctx.out << InsertPhrase(db, group, phrase.text) << "\n";
  return kOk;
}

int Delete(Context& ctx, Database& db) {
  if (ctx.args.positional.size() < 2) throw UsageError("phrases delete 需要至少一个短语标识");
  int missing = 0;
  for (std::size_t i = 1; i < ctx.args.positional.size(); ++i) {
    const std::string& guid = ctx.args.positional[i];
    if (DeletePhrase(db, guid) == 0) {
      ctx.err << "没有标识为 " << guid << " 的短语\n";
      ++missing;
    }
  }
  ctx.out << "已删除 " << (ctx.args.positional.size() - 1 - static_cast<std::size_t>(missing)) << " 个短语\n";
  return missing == 0 ? kOk : kUsage;
}

int CmdPhrases(Context& ctx) {
  if (ctx.args.positional.empty()) throw UsageError("phrases 需要子命令 list、add 或 delete");
  const std::string& what = ctx.args.positional[0];
  if (what != "list" && what != "add" && what != "delete")
    throw UsageError("未知的子命令“" + what + "”（可用 list、add、delete）");
  auto db = OpenStore();
  if (what == "list") return List(ctx, *db);
  if (what == "add") return Add(ctx, *db);
  return Delete(ctx, *db);
}

} // namespace

void RegisterPhraseCommands() {
  static bool done = false;
  if (done) return;
  done = true;
  Commands().push_back(
      {"phrases",
       "短语库：列出、新增、删除短语",
       "用法：smevo-cli phrases list [--group 分组名 | --group-code 代码] [--text 内容]\n"
       "      smevo-cli phrases add --text 短语内容 [--group 分组名 | --group-code 代码]\n"
       "      smevo-cli phrases delete 标识...\n"
       "list    列出短语，最近修改的在前：标识、分组名、最后修改日期、内容，以制表符分隔\n"
       "        （分组已不存在的短语分组名为空）。给出分组时列出该分组及其直接下级分组的短语；\n"
       "        --text 只列出内容包含该文字的短语（按原样匹配，% _ 与引号不是通配符）。\n"
       "add     新增短语并打印其标识；内容去掉首尾空白后不能为空，不能超过70个字\n"
       "        （换行算两个字）；不给分组时为未分组短语。\n"
       "delete  删除这些标识的短语；有标识不存在时以状态 2 结束。\n"
       "同名分组在不同上级下可以有多个，此时请用 --group-code。只使用本地数据库，不登录。\n",
       {"--group", "--group-code", "--text"},
       {},
       CmdPhrases});
}

} // namespace smevo::cli
