// smevo-cli with workbooks and record files: send --to-file with --sheet and
// --column, and customers import, against the gateway stand-in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/gbk.h"
#include "cli_run.h"
#include "gateway_sim.h"
#include "store/customers.h"
#include "store/groups.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "workbook_writer.h"

namespace smevo {
namespace {

using test::Num;
using test::Text;

// Paths and bash scripts are passed through the shell-quoting helper before they reach a command
// line.
constexpr auto& Quote = test::ShellQuote;

class CliImportTest : public ::testing::Test {
protected:
  // Writes a settings file pointing at the gateway simulator with saved credentials, so each run
  // can log in as demo.
  void SetUp() override {
    sim_.CreateAccount();
    home_.WriteFile("MESSENGER.INI",
                    "[MESSENGER_URL]\r\nG_URL=" + sim_.Url() + "\r\nG_FORMURL=" + sim_.BaseUrl() +
                        "\r\nG_TIMEOUT=10\r\n[USER_INFO]\r\nG_USERNAME=demo\r\nG_PASSWORD=secret\r\n"
                        "G_ISSAVE=1\r\n");
  }
  using Run = test::CliRun;
  // Runs the built command-line tool with the temporary home for this test.
  Run Cli(const std::string& args) { return test::RunCli(SMEVO_CLI, home_, args); }
  // Full path of a file in the temporary home, quoted for the command line.
  std::string Path(const char* file) { return Quote(home_.Dir() + file); }

  test::TempHome home_;
  test::GatewaySim sim_;
};

TEST_F(CliImportTest, SendTakesAWorkbookColumnSortedByCarrier) {
  test::WriteXlsx(home_.Dir() + "book.xlsx", {{"首页", {{Text("说明")}}},
                                              {"号码",
                                               {{Text("姓名"), Text("手机")},
                                                {Text("甲"), Num(13300133000)},
                                                {Text("乙"), Num(13800138000)},
                                                {Text("丙"), Text("12345")},
                                                {Text("丁"), Text("13800138000")}}}});
  // --sheet picks the second sheet and --column picks the number column by its header.
  Run r = Cli("send --to-file " + Path("book.xlsx") + " --sheet 号码 --column 手机 --text 你好 --quiet");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto sent = sim_.Sent()["messages"];
  ASSERT_EQ(sent.size(), 1u);
  // Mobile before telecom; the second 13800138000 is added once; 12345 dropped.
  ASSERT_EQ(sent[0]["numbers"].size(), 2u);
  EXPECT_EQ(sent[0]["numbers"][0], "13800138000");
  EXPECT_EQ(sent[0]["numbers"][1], "13300133000");

  // A column the sheet lacks is a usage error with exit status 2 and a message naming the column.
  r = Cli("send --to-file " + Path("book.xlsx") + " --sheet 号码 --column 电话 --text 你好 --quiet");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("没有“电话”这一列"), std::string::npos) << r.err;
  // A file named .xlsx that holds plain text fails with status 3 and a WorkbookError; nothing more
  // is sent, so the count stays 1.
  home_.WriteFile("fake.xlsx", "13800138000\n");
  r = Cli("send --to-file " + Path("fake.xlsx") + " --column 手机 --text 你好 --quiet");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("WorkbookError"), std::string::npos) << r.err;
  EXPECT_EQ(sim_.Sent()["messages"].size(), 1u);
}

TEST_F(CliImportTest, CustomersImportAddsValidNewNumbersAndReportsTheRest) {
  {
    // The block closes the store before the tool opens it.
    auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
    test::SeedGroup(*db, "老客户");
    test::SeedGroup(*db, "新客户");
    test::SeedCustomer(*db, "王五", "13900139000");
  }
  // GBK-encoded lines separated by commas, a space, a tab and a semicolon; 13800138000 repeats
  // within the file and 13900139000 is already stored.
  home_.WriteFile("k.txt", Utf8ToGbk("张三,13800138000,甲公司,12345\r\n"
                                     "John Smith 13700137000\r\n"
                                     "李四\t13000130000\r\n"
                                     "赵六;13800138000\r\n"
                                     "新王五 13900139000\r\n"));
  Run r = Cli("customers import " + Path("k.txt") + " --group 老客户 --group 新客户 --birthday 1990-01-02");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(
      r.out.find(
          "共 5 条记录：新增 2 个客户，跳过 3 条（手机号码不合法 1 条，号码已存在 2 条，无法保存 0 条）"),
      std::string::npos)
      << r.out;
  auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
  // One seeded customer plus two new ones makes 3; two new customers in two groups each make 4
  // group links.
  EXPECT_EQ(test::Count(*db, "KHGL"), 3);
  EXPECT_EQ(test::Count(*db, "KHLB"), 4);
  const CustomerRow zhang = *FindCustomer(*db, *CustomerCodeByMobile(*db, "13800138000"));
  EXPECT_EQ(zhang.KHXM, "张三");
  // The third field of a line is stored as DZYJ, and the --birthday value as CSRQ.
  EXPECT_EQ(zhang.DZYJ, "甲公司");
  EXPECT_EQ(zhang.CSRQ, "1990-01-02");

  // A workbook sheet without a name column imports nothing.
  test::WriteXls(home_.Dir() + "k.xls", {{"S", {{Text("手机")}, {Num(13300133000)}}}});
  r = Cli("customers import " + Path("k.xls"));
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("错误，没有手机号码或者客户姓名这两个字段。"), std::string::npos) << r.err;
  // An unknown group is a usage error, before anything is stored.
  r = Cli("customers import " + Path("k.txt") + " --group 无此分组");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(test::Count(*db, "KHGL"), 3);
}

// Pipes and FIFOs give their bytes once: each input is read once, whole,
// and its kind sniffed from what was read. `timeout` ends a read that hangs.
TEST_F(CliImportTest, PipedAndFifoInputsAreReadWhole) {
  test::SimAccount acct;
  // A large balance so that sending a thousand numbers is not refused.
  acct.balance = 10000;
  sim_.CreateAccount(acct);
  auto Bash = [&](const std::string& script) {
    return test::RunCli("/bin/bash", home_,
                        "-c " + Quote("exec timeout 60 " + std::string(SMEVO_CLI) + " " + script));
  };
  // Process substitution gives 1000 numbers through a pipe; they may go out in several requests,
  // so the numbers are summed.
  Run r = Bash("send --to-file <(seq 13800001000 13800001999) --text 你好 --quiet");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto sent = sim_.Sent()["messages"];
  std::size_t numbers = 0;
  for (const auto& m : sent)
    numbers += m["numbers"].size();
  EXPECT_EQ(numbers, 1000u);

  const std::string fifo = home_.Dir() + "numbers.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A background writer fills the FIFO while the tool reads it; its 100 numbers go out in a single
  // new request.
  r = test::RunCli("/bin/bash", home_,
                   "-c " + Quote("(seq 13900001000 13900001099 > " + Quote(fifo) + " &); exec timeout 60 " +
                                 std::string(SMEVO_CLI) + " send --to-file " + Quote(fifo) +
                                 " --text 你好 --quiet"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(sim_.Sent()["messages"].size(), sent.size() + 1);
  EXPECT_EQ(sim_.Sent()["messages"][sent.size()]["numbers"].size(), 100u);

  // A workbook through a pipe is known by its bytes; customer lines too.
  test::WriteXlsx(home_.Dir() + "k.xlsx", {{"S",
                                            {{Text("姓名"), Text("手机")},
                                             {Text("甲"), Num(13300133000)},
                                             {Text("乙"), Text("+86 138 0013 8000")}}}});
  // A workbook through a pipe is recognised by its bytes; the "+86 138 0013 8000" entry is stored
  // as 13800138000.
  r = Bash("customers import <(cat " + Path("k.xlsx") + ")");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("共 2 条记录：新增 2 个客户"), std::string::npos) << r.out;
  // Plain lines through a pipe use a comma or spaces, and the spaced number is stored as
  // 16600166000.
  r = Bash("customers import <(printf '丙,13000130000\\n丁 166 0016 6000\\n')");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("共 2 条记录：新增 2 个客户"), std::string::npos) << r.out;
  auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
  for (const char* number : {"13300133000", "13800138000", "13000130000", "16600166000"})
    EXPECT_TRUE(CustomerCodeByMobile(*db, number)) << number;
}

// A .csv is a sheet read by its column names, as in the window and in
// send --to-file: a blank inside a field stays, the QQ column is kept.
TEST_F(CliImportTest, CustomersImportReadsACsvByItsColumnNames) {
  // The quoted company field keeps its comma, the dashed number is read as 13800139000, and 12345
  // is the one invalid number.
  home_.WriteFile("k.csv", "手机号码,客户姓名,公司名称,QQ\n"
                           "13800138000,Ann Lee,Acme Trading,12345\n"
                           "138-0013-9000,王五,\"甲, 乙公司\",\n"
                           "12345,坏号码,,\n");
  Run r = Cli("customers import " + Path("k.csv"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(
      r.out.find(
          "共 3 条记录：新增 2 个客户，跳过 1 条（手机号码不合法 1 条，号码已存在 0 条，无法保存 0 条）\n"
          "不合法的手机号码：12345"),
      std::string::npos)
      << r.out;
  auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
  const CustomerRow ann = *FindCustomer(*db, *CustomerCodeByMobile(*db, "13800138000"));
  EXPECT_EQ(ann.KHXM, "Ann Lee");
  EXPECT_EQ(ann.DZYJ, "Acme Trading");
  // The QQ column's value ends up in SFZH.
  EXPECT_EQ(ann.SFZH, "12345");
  EXPECT_EQ(FindCustomer(*db, *CustomerCodeByMobile(*db, "13800139000"))->DZYJ, "甲, 乙公司");
}

// Values of a workbook column that are no carrier's number are counted and
// named; the 16x-19x blocks are numbers.
TEST_F(CliImportTest, SendFromAWorkbookNamesTheDroppedValues) {
  // 166, 177 and 199 numbers are accepted; the text value and 19212345678 are dropped.
  test::WriteXlsx(home_.Dir() + "n.xlsx", {{"S",
                                            {{Text("手机")},
                                             {Num(16600166000)},
                                             {Num(17700177000)},
                                             {Num(19900199000)},
                                             {Text("无")},
                                             {Num(19212345678)}}}});
  Run r = Cli("send --to-file " + Path("n.xlsx") + " --text 你好 --quiet");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The dropped values are counted and listed in sheet order, and the send still succeeds.
  EXPECT_NE(r.err.find("有2个值不是移动、联通或电信的手机号码，没有导入：无、19212345678。"),
            std::string::npos)
      << r.err;
  auto sent = sim_.Sent()["messages"];
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["numbers"].size(), 3u);
}

} // namespace
} // namespace smevo
