// smevo-cli phrases: the real binary on its own SMEVO_HOME's store, checked
// through its exit status, its output and the store.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "store/groups.h"
#include "store/phrases.h"
#include "store/schema.h"
#include "store_fixture.h"

namespace smevo {
namespace {

constexpr auto& Quote = test::ShellQuote;

class CliPhrasesTest : public ::testing::Test {
protected:
  using Run = test::CliRun;
  Run Cli(const std::string& args) { return test::RunCli(SMEVO_CLI, store_.Home(), args); }

  Database& db() { return store_.Db(); }
  test::StoreFixture store_;
};

TEST_F(CliPhrasesTest, AddListAndDeleteThroughTheStoresRules) {
  const auto greet = InsertPhraseGroup(db(), "问候", 0);
  InsertPhraseGroup(db(), "节日", greet);
  InsertPhrase(db(), 4242, "无组的短语"); // its group does not exist

  Run added = Cli("phrases add --group 节日 --text " + Quote("  新年快乐 100%\n"));
  ASSERT_EQ(added.status, 0) << added.err;
  const std::string guid = added.out.substr(0, added.out.find('\n'));
  ASSERT_TRUE(FindPhrase(db(), guid).has_value());
  EXPECT_EQ(FindPhrase(db(), guid)->XXNR, "新年快乐 100%"); // trimmed as the editor trims
  EXPECT_EQ(Cli("phrases add --text 不分组").status, 0);

  // A group lists its direct sub-groups' phrases; without a group every
  // phrase, the one whose group is gone with an empty name.
  Run listed = Cli("phrases list --group 问候");
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find(guid + "\t节日\t"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\t新年快乐 100%\n"), std::string::npos);
  EXPECT_EQ(listed.out.find("无组的短语"), std::string::npos);
  Run all = Cli("phrases list");
  EXPECT_NE(all.out.find("\t\t"), std::string::npos) << all.out; // empty group names
  EXPECT_NE(all.out.find("无组的短语"), std::string::npos);
  EXPECT_NE(all.err.find("共 3 个短语"), std::string::npos) << all.err;
  // The search text is literal: "%" finds only the phrase holding it.
  Run found = Cli("phrases list --text %");
  EXPECT_NE(found.err.find("共 1 个短语"), std::string::npos) << found.err;

  Run removed = Cli("phrases delete " + Quote(guid) + " " + Quote("{NO-SUCH}"));
  EXPECT_EQ(removed.status, 2);
  EXPECT_NE(removed.out.find("已删除 1 个短语"), std::string::npos) << removed.out;
  EXPECT_NE(removed.err.find("{NO-SUCH}"), std::string::npos);
  EXPECT_FALSE(FindPhrase(db(), guid).has_value());
}

TEST_F(CliPhrasesTest, RefusalsStoreNothing) {
  const auto greet = InsertPhraseGroup(db(), "问候", 0);
  InsertPhraseGroup(db(), "问候", greet); // the same name under another parent
  std::string seventy;
  for (int i = 0; i < 70; ++i)
    seventy += "短";
  struct Case {
    std::string args, message;
  };
  const std::vector<Case> cases{
      {"phrases add --text " + Quote(seventy + "短"), "短语内容不能超过70个汉字，请重新输入"},
      {"phrases add --text ' \n '", "短语内容不能为空，请重新输入"},
      {"phrases add --text x --group 没有", "没有名为“没有”的短语分组"},
      {"phrases add --text x --group 问候", "请用 --group-code 指定"},
      {"phrases list --group-code 99", "没有代码为 99 的短语分组"},
      {"phrases rename", "未知的子命令"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    Run r = Cli(k.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(test::Count(db(), "DYK"), 0);
  Run exact = Cli("phrases add --text " + Quote(seventy) + " --group-code " + std::to_string(greet));
  EXPECT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(test::Count(db(), "DYK"), 1);
}

} // namespace
} // namespace smevo
