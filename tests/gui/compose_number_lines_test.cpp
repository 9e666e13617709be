// The compose page's number box with long lists: shown in bounded lines,
// read back as the ';'-joined list it stands for, so that adds, undo and a
// send see exactly what one long line would have given them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

#include "app/globals.h"
#include "gateway_sim.h"
#include "gui_fixture.h"
#include "services/session.h"
#include "store/database.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "ui/compose/compose_page.h"
#include "ui/compose/number_box_lines.h"
#include "ui/main/pages.h"

namespace smevo {
namespace {

using ui::WithLineBreaks;
using ui::WithoutLineBreaks;

TEST(NumberBoxLines, BreaksFollowASemicolonOnceTheLineIsLongAndReadBackAway) {
  struct Case {
    const char* text;
    qsizetype lineBefore, maxLine;
    const char* shown;
    qsizetype lineAfter;
  };
  const Case cases[] = {
      {"", 0, 4, "", 0},
      {"123456", 0, 4, "123456", 6},                   // no ';': never broken
      {"12;34;5678;9", 0, 3, "12;\n34;\n5678;\n9", 1}, // at the first ';' past the length
      {";12;34", 3, 4, ";\n12;34", 5},                 // continues a line of 3
      {"1;\n2;3;4", 0, 4, "1;\n2;3;\n4", 1},           // a break in the text starts a line
      {"12;;34", 0, 3, "12;\n;34", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qsizetype line = c.lineBefore;
    const QString shown = WithLineBreaks(QString::fromUtf8(c.text), line, c.maxLine);
    EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    EXPECT_EQ(line, c.lineAfter);
  }
  // Read back: only breaks right after a ';' go; others stay.
  EXPECT_EQ(WithoutLineBreaks(QStringLiteral("12;\n34;\n5678;\n9")), QStringLiteral("12;34;5678;9"));
  EXPECT_EQ(WithoutLineBreaks(QStringLiteral("13800000003\n;1\n2;\n\n3")),
            QStringLiteral("13800000003\n;1\n2;\n3"));
}

class ComposeNumberLinesTest : public test::GuiTest {
protected:
  void SetUp() override {
    db_ = OpenStore();
    page_ = std::make_unique<ui::ComposePage>(*db_, ui::PickerLinks(*db_));
    page_->resize(808, 480);
    page_->show();
    QApplication::processEvents();
    box_ = test::Child<QPlainTextEdit>(page_.get(), "Memo_SJHM");
  }
  static QStringList Numbers(int count, std::int64_t first = 13800000000LL) {
    QStringList list;
    for (int i = 0; i < count; ++i)
      list << QString::number(first + i);
    return list;
  }
  // The longest paragraph of the box.
  qsizetype LongestLine() const {
    qsizetype longest = 0;
    for (QTextBlock b = box_->document()->begin(); b.isValid(); b = b.next())
      longest = std::max<qsizetype>(longest, b.length() - 1);
    return longest;
  }

  std::unique_ptr<Database> db_;
  std::unique_ptr<ui::ComposePage> page_;
  QPlainTextEdit* box_ = nullptr;
};

TEST_F(ComposeNumberLinesTest, LongListsAreShownInShortLinesAndAddedToByTheSubstringRule) {
  const QStringList first = Numbers(1000);
  ASSERT_EQ(page_->AddNumbers(first), 1000);
  EXPECT_GT(box_->document()->blockCount(), 2);
  EXPECT_LE(LongestLine(), ui::kNumberLineChars + 12);
  EXPECT_EQ(WithoutLineBreaks(box_->toPlainText()), u';' + first.join(u';'));
  // The import, line breaks included, is one step to undo.
  box_->undo();
  EXPECT_TRUE(box_->toPlainText().isEmpty());
  ASSERT_EQ(page_->AddNumbers(first), 1000);
  // Adds one at a time continue the last line and keep it short.
  for (int i = 0; i < 400; ++i)
    ASSERT_TRUE(page_->AddNumber(QString::number(13900000000LL + i)));
  EXPECT_LE(LongestLine(), ui::kNumberLineChars + 12);
  EXPECT_EQ(WithoutLineBreaks(box_->toPlainText()),
            u';' + first.join(u';') + u';' + Numbers(400, 13900000000LL).join(u';'));
  // Present numbers, wherever their line, are not added again.
  EXPECT_EQ(page_->AddNumbers(first), 0);
  EXPECT_FALSE(page_->AddNumber(QStringLiteral("13900000399")));

  // A long list handed over is shown the same way and read back whole.
  const QStringList handed = Numbers(2000, 13700000000LL);
  page_->SetNumbers(handed.join(u';'));
  EXPECT_GT(box_->document()->blockCount(), 2);
  EXPECT_EQ(WithoutLineBreaks(box_->toPlainText()), handed.join(u';'));
  EXPECT_EQ(page_->AddNumbers({QStringLiteral("13700001999"), QStringLiteral("13800000000")}), 1);
  EXPECT_EQ(WithoutLineBreaks(box_->toPlainText()), handed.join(u';') + QStringLiteral(";13800000000"));
}

TEST_F(ComposeNumberLinesTest, ASendFromALongBoxGoesToEveryNumberInBoxOrder) {
  test::GatewaySim sim;
  test::SimAccount account;
  account.balance = 100000;
  sim.CreateAccount(account);
  sim.PointSettingsAt();
  ASSERT_EQ(LoginAndApply(account.user, account.password, false).StatusCode, "0");
  const QStringList numbers = Numbers(1000);
  ASSERT_EQ(page_->AddNumbers(numbers), 1000);
  test::Child<QPlainTextEdit>(page_.get(), "Memo_DXNR")->setPlainText(QStringLiteral("通知"));
  test::Child<QPushButton>(page_.get(), "RzToolButton2")->click();

  EXPECT_EQ(page_->LastRecipients(), numbers);
  EXPECT_EQ(sim.Sent()["messages"].size(), 10u);
  EXPECT_EQ(test::Count(*db_, "FSZT"), 1000);
  EXPECT_EQ(test::Count(*db_, "DXZX", "FSSL=1000"), 1);
}

} // namespace
} // namespace smevo
