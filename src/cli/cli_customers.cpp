// The address book from a shell: customers list|add|delete|groups|import and
// groups add|rename|delete. The same
// store operations, list statement and checks as the customer centre and its
// editor.
#include <algorithm>
#include <iostream>
#include <optional>

#include "app/error.h"
#include "app/utils.h"
#include "cli/cli.h"
#include "store/category_tree.h"
#include "store/customers.h"
#include "store/dictionary.h"
#include "store/groups.h"
#include "store/row_source.h"
#include "store/schema.h"

namespace smevo::cli {

// A group named on the command line: its name, or its path from the top
// ("上级/下级") where names repeat under different parents.
std::int64_t GroupCode(Database& db, const std::string& given) {
  // A plain name is matched against every group under any parent, so it can yield several codes. A
  // path is resolved one part at a time under the previous part's code, starting at the top level
  // (parent 0), and yields at most one code. Example "A/B": A under 0 gives, say, 5; then B under
  // 5 gives 9.
  const std::vector<CustomerGroupRow> groups = CustomerGroups(db);
  std::vector<std::int64_t> found;
  if (given.find('/') == std::string::npos) {
    for (const CustomerGroupRow& g : groups)
      if (g.LBMC == given) found.push_back(g.LBDM);
  } else {
    std::int64_t parent = 0;
    std::size_t from = 0;
    while (true) {
      const std::size_t slash = given.find('/', from);
      const std::string part =
          given.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      auto code = CustomerGroupCode(db, part, parent);
      // A part with no group under the current parent ends the walk with nothing found.
      if (!code) break;
      parent = *code;
      if (slash == std::string::npos) {
        found.push_back(parent);
        break;
      }
      from = slash + 1;
    }
  }
  if (found.empty())
    throw UsageError("没有名为“" + given + "”的客户分组（smevo-cli customers groups 列出全部分组）");
  // Only a plain name can get here, by naming groups under different parents.
  if (found.size() > 1)
    throw UsageError("有 " + std::to_string(found.size()) + " 个客户分组名为“" + given +
                     "”，请用“上级/名称”指明");
  return found.front();
}

// The name lookup is exact. On a miss, the refusal lists every industry name, joined by "、".
std::int64_t IndustryCode(Database& db, const std::string& name) {
  const std::vector<DictionaryRow> industries = DictionaryEntries(db, kDictIndustry);
  for (const DictionaryRow& row : industries)
    if (row.ZDMC == name) return row.ZDDM;
  std::string names;
  for (const DictionaryRow& row : industries)
    names += (names.empty() ? "" : "、") + row.ZDMC;
  throw UsageError("没有名为“" + name + "”的行业（可选：" + names + "）");
}

// A given --industry must name an existing industry. Without one, an empty dictionary gives a
// FormatError, not a usage error.
std::int64_t ChosenIndustry(Context& ctx, Database& db) {
  if (ctx.args.Has("--industry")) return IndustryCode(db, ctx.args.Get("--industry"));
  // The first industry, as the editor chooses for a new customer.
  const std::vector<DictionaryRow> industries = DictionaryEntries(db, kDictIndustry);
  if (industries.empty()) throw FormatError("没有可选的行业");
  return industries.front().ZDDM;
}

namespace {

// positional[0] is the subcommand word itself, and `allowed` counts it: with 1, `customers list x`
// is refused, naming "x".
void NoPositional(const Context& ctx, std::size_t allowed) {
  if (ctx.args.positional.size() > allowed)
    throw UsageError("多余的参数“" + ctx.args.positional[allowed] + "”");
}

// --group and --ungrouped exclude each other; the other filters combine with them and with each
// other.
int List(Context& ctx, Database& db) {
  NoPositional(ctx, 1);
  CustomerFilter filter;
  if (ctx.args.Has("--group") && ctx.args.Has("--ungrouped"))
    throw UsageError("--group 与 --ungrouped 只能给出一个");
  if (ctx.args.Has("--group")) filter.groups = {GroupCode(db, ctx.args.Get("--group"))};
  filter.ungrouped = ctx.args.Has("--ungrouped");
  if (ctx.args.Has("--number")) filter.mobilePrefix = std::string(TrimBlanks(ctx.args.Get("--number")));
  if (ctx.args.Has("--name")) filter.nameContains = std::string(TrimBlanks(ctx.args.Get("--name")));
  if (ctx.args.Has("--industry")) filter.industry = IndustryCode(db, ctx.args.Get("--industry"));

  // Rows arrive from the store in blocks. ForEachBlock returns the total, which goes to standard
  // error so that standard output holds only the tab-separated rows.
  RowSource source(db, CustomerList(filter));
  const std::vector<std::string> columns = {"KHXM", "SJHM", "DZYJ", "ZDMC", "ZHXGRQ"};
  const std::int64_t rows = source.ForEachBlock(
      [&](const RowBlock& block) {
        for (std::size_t r = 0; r < block.Rows(); ++r) {
          for (std::size_t c = 0; c < block.Columns(); ++c)
            ctx.out << (c ? "\t" : "") << Printable(ctx, std::string(block.Cell(r, c)));
          ctx.out << "\n";
        }
      },
      columns);
  ctx.err << "客户总数：" << rows << " 个\n";
  return kOk;
}

// The checks run in this order: name, number format, industry, each --group, then whether the
// number is already taken. Nothing is saved until all of them have passed.
int Add(Context& ctx, Database& db) {
  NoPositional(ctx, 1);
  CustomerRow row;
  row.KHXM = std::string(TrimBlanks(ctx.args.Get("--name")));
  if (row.KHXM.empty()) throw UsageError("客户姓名不能为空 (--name)");
  row.SJHM = std::string(TrimBlanks(ctx.args.Get("--number")));
  if (!IsMobileNumber(row.SJHM)) throw UsageError("手机号码非法，请重新输入 (--number)");
  row.DZYJ = std::string(TrimBlanks(ctx.args.Get("--company")));
  row.SFZH = std::string(TrimBlanks(ctx.args.Get("--qq")));
  row.HYLX = ChosenIndustry(ctx, db);
  std::vector<std::int64_t> groups;
  // --group may repeat, and every value must name exactly one group, or the command stops before
  // saving.
  for (const std::string& name : ctx.args.GetAll("--group"))
    groups.push_back(GroupCode(db, name));
  if (CustomerCodeByMobile(db, row.SJHM)) throw UsageError("已经存在这个手机号码，请重新输入 (--number)");
  const std::int64_t code = SaveCustomer(db, row, groups);
  ctx.out << "保存客户资料成功! 客户代码 " << code << "\n";
  return kOk;
}

// Every number is looked up before anything is deleted; a single number with no customer refuses
// the whole command.
int Delete(Context& ctx, Database& db) {
  if (ctx.args.positional.size() < 2) throw UsageError("请给出要删除的客户的手机号码");
  std::vector<std::int64_t> codes;
  std::vector<std::string> missing;
  // Starts at 1 because positional[0] is "delete".
  for (std::size_t i = 1; i < ctx.args.positional.size(); ++i) {
    const std::string number(TrimBlanks(ctx.args.positional[i]));
    CustomerFilter filter;
    filter.mobile = number;
    const std::vector<CustomerRow> found = SearchCustomers(db, filter);
    for (const CustomerRow& c : found)
      codes.push_back(c.KHDM);
    if (found.empty()) missing.push_back(number);
  }
  if (!missing.empty()) {
    std::string list;
    for (const std::string& m : missing)
      list += (list.empty() ? "" : "，") + m;
    throw UsageError("没有手机号码为 " + list + " 的客户；什么也没有删除");
  }
  // Sorted and deduplicated so that a number given twice deletes its customer once.
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  const int deleted = DeleteCustomers(db, codes);
  ctx.out << "删除了 " << deleted << " 个客户\n";
  return kOk;
}

void PrintGroups(Context& ctx, Database& db) {
  // Each node is indented two spaces per level of depth: depth 2 gives four spaces.
  const CategoryForest forest = LoadCategoryForest(db, CategoryTable::CustomerGroups);
  for (const CategoryNode& node : forest.nodes)
    ctx.out << std::string(static_cast<std::size_t>(node.depth) * 2, ' ') << Printable(ctx, node.name)
            << "\n";
}

// The group dialog's checks for a name: not empty, not taken among the
// parent's groups (the group being renamed does not count).
std::string CheckedGroupName(Database& db, const std::string& given, std::int64_t parent,
                             std::optional<std::int64_t> renamed = std::nullopt) {
  // The name is trimmed before the check and returned trimmed, so " A " and "A" collide.
  const std::string name(TrimBlanks(given));
  if (name.empty()) throw UsageError("分组名称不能为空。");
  const std::optional<std::int64_t> holder = CustomerGroupCode(db, name, parent);
  // For a new group `renamed` is empty, so any holder refuses. For a rename, the group itself
  // holding the name does not.
  if (holder && holder != renamed) throw UsageError("已经存在这个分组名称，请重新填写！");
  return name;
}

int GroupsAdd(Context& ctx, Database& db) {
  // positional is "groups", "add", then the name: exactly three words.
  if (ctx.args.positional.size() != 3)
    throw UsageError("用法：smevo-cli customers groups add 名称 [--parent 上级分组]");
  // Without --parent the new group goes to the top level, parent 0.
  const std::int64_t parent = ctx.args.Has("--parent") ? GroupCode(db, ctx.args.Get("--parent")) : 0;
  const std::string name = CheckedGroupName(db, ctx.args.positional[2], parent);
  const std::int64_t code = InsertCustomerGroup(db, name, parent);
  ctx.out << "新增分组成功! 分组代码 " << code << "\n";
  return kOk;
}

int GroupsRename(Context& ctx, Database& db) {
  if (ctx.args.positional.size() != 4)
    throw UsageError("用法：smevo-cli customers groups rename 分组 新名称");
  const std::int64_t code = GroupCode(db, ctx.args.positional[2]);
  const std::optional<CustomerGroupRow> group = FindCustomerGroup(db, code);
  if (!group) throw UsageError("没有这个客户分组");
  // The comparison is made after trimming, so a new name that differs only by surrounding blanks
  // counts as unchanged.
  if (std::string(TrimBlanks(ctx.args.positional[3])) == group->LBMC) throw UsageError("分组名称没有变化。");
  // The name must be free among its siblings, which are the groups under this group's own parent.
  const std::string name = CheckedGroupName(db, ctx.args.positional[3], group->SJLBDM, code);
  RenameCustomerGroup(db, code, name);
  ctx.out << "修改分组成功!\n";
  return kOk;
}

int GroupsDelete(Context& ctx, Database& db) {
  if (ctx.args.positional.size() != 3) throw UsageError("用法：smevo-cli customers groups delete 分组");
  // Checks follow the customer centre: child groups first, then members. The group is deleted only
  // if both checks pass.
  const std::int64_t code = GroupCode(db, ctx.args.positional[2]);
  // The customer centre's refusals, in its order.
  for (const CustomerGroupRow& g : CustomerGroups(db))
    if (g.SJLBDM == code) throw UsageError("你选择的类别还有子类别，不能被删除");
  CustomerFilter members;
  members.groups = {code};
  if (CountCustomers(db, members) > 0) throw UsageError("你选择的类别还存在客户资料，不能被删除");
  DeleteCustomerGroup(db, code);
  ctx.out << "删除分组成功!\n";
  return kOk;
}

// Dispatches on positional[0]. import and the two listings need no login. Every other subcommand
// is picked before LoginFirst, so a mistyped one costs no gateway round trip.
int CmdCustomers(Context& ctx) {
  if (ctx.args.positional.empty()) throw UsageError("请给出 list、add、delete、groups 或 import");
  const std::string& what = ctx.args.positional.front();
  // The file is read whole before the login: one that cannot be read costs no
  // gateway round trip and imports nothing.
  if (what == "import") return CustomersImport(ctx);
  // Listing only reads the local store: no login.
  if (what == "list") {
    auto db = OpenStore();
    return List(ctx, *db);
  }
  if (what == "groups" && ctx.args.positional.size() == 1) {
    auto db = OpenStore();
    PrintGroups(ctx, *db);
    return kOk;
  }
  int (*run)(Context&, Database&) = nullptr;
  if (what == "add") run = Add;
  if (what == "delete") run = Delete;
  if (what == "groups") {
    // positional has a second word here, because the bare `groups` case returned above.
    const std::string& action = ctx.args.positional[1];
    run = action == "add"      ? GroupsAdd
          : action == "rename" ? GroupsRename
          : action == "delete" ? GroupsDelete
                               : nullptr;
    if (!run)
      throw UsageError("未知的子命令“groups " + action +
                       "”：应为 groups、groups add、groups rename 或 groups delete");
  }
  if (!run) throw UsageError("未知的子命令“" + what + "”：应为 list、add、delete、groups 或 import");
  // Changes of the address book log in first, as the desktop program does.
  if (!LoginFirst(ctx)) return kGatewayFailure;
  // The store is opened only after the login has succeeded.
  auto db = OpenStore();
  return run(ctx, *db);
}

} // namespace

void RegisterCustomerCommands() {
  // Guarded so that a second call to Main in the same process does not append a second customers
  // entry.
  static bool done = false;
  if (done) return;
  done = true;
  // These options are accepted only after the word "customers". All subcommands share one option
  // set, so list, for example, accepts --parent and ignores it.
  Commands().push_back(
      {"customers",
       "客户资料：列出、新增、删除、导入客户，列出与管理客户分组",
       "用法：smevo-cli customers list [--group 分组 | --ungrouped] [--number 号码开头] [--name 姓名片段]\n"
       "                               [--industry 行业]\n"
       "      smevo-cli customers add --name 姓名 --number 手机号码 [--company 公司] [--qq QQ]\n"
       "                              [--industry 行业] [--group 分组]...\n"
       "      smevo-cli customers delete 手机号码...\n"
       "      smevo-cli customers groups [add 名称 [--parent 上级分组] | rename 分组 新名称 | delete 分组]\n"
       "      smevo-cli customers import 文件 [--sheet 数据表] [--industry 行业] [--group 分组]...\n"
       "                                 [--birthday yyyy-mm-dd]\n"
       "list   与客户中心相同的列表（行业在数据字典中的客户，最近修改的在前），每行：\n"
       "       姓名、手机号码、公司名称、行业名称、最后修改日期，以制表符分隔；\n"
       "       --group 只列该分组的直接成员。\n"
       "add    与客户资料窗口相同的检查；不给 --industry 时取第一个行业；--group 可重复。\n"
       "delete 删除这些号码的客户及其分组关系（一个号码不存在时什么也不删除）。\n"
       "groups 客户分组树，下级缩进两格；add 新增分组（--parent 默认顶层），rename 改名，\n"
       "       delete 删除（有下级分组或还有客户的分组不能删除）；检查与分组窗口相同。\n"
       "import 从文本文件或 EXCEL 工作簿（.xls、.xlsx、.csv）导入客户，与客户资料窗口的“导入”相同：\n"
       "       文本文件每行一个客户：姓名、手机号码、公司名称、QQ，以空格、TAB、逗号或分号隔开\n"
       "       （UTF-8 或 GBK）；工作簿取列名含“姓名”“手机”“公司”“QQ”的列（--sheet 默认第一个数据表）。\n"
       "       手机号码不是 11 位数字或已在通讯录中的记录被跳过；全部在一个事务中保存，\n"
       "       并报告新增与跳过的条数；--birthday 默认不记录。\n"
       "分组可写作“上级/名称”，以区分不同上级下的同名分组。\n",
       {"--group", "--number", "--name", "--industry", "--company", "--qq", "--sheet", "--birthday",
        "--parent"},
       {"--ungrouped"},
       CmdCustomers});
}

} // namespace smevo::cli
