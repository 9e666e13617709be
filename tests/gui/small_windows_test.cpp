/*
 * Exercises small dialogs of the user interface under the GuiTest fixture. These are the
 * send-progress window that runs a reporting routine and closes itself once that routine ends, the
 * first-show hook, the wait window with its scoped notice, the about box, and the scripted dialog
 * seam that answers message boxes from a queue. Each test builds its window on the stack and
 * reaches widgets through Child lookups by object name or through sent mouse events. It then
 * checks visibility, label text, counters and dialog results.
 */
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/error.h"
#include "gui_fixture.h"
#include "ui/common/first_show.h"
#include "ui/common/send_progress_window.h"
#include "ui/common/wait_window.h"
#include "ui/main/about_box.h"
#include "ui/main/product.h"

namespace smevo::test {
namespace {

using ui::SendProgressWindow;

class SmallWindowsTest : public GuiTest {};

TEST_F(SmallWindowsTest, ProgressClosesAfterRoutineThatThrows) {
  // The routine reports one part of four and then throws, so the window must catch the exception,
  // keep its text in EscapedError and still end with Accepted.
  SendProgressWindow progress([](const ui::ProgressCallback& report) {
    report(1, 4);
    throw std::runtime_error("batch failed");
  });
  // exec returns only after the routine has ended, so by the following checks Finished is already
  // true and the window is hidden.
  EXPECT_EQ(progress.exec(), QDialog::Accepted);
  EXPECT_TRUE(progress.Finished());
  EXPECT_FALSE(progress.isVisible());
  EXPECT_TRUE(progress.EscapedError().contains("batch failed"));
  // PartsComplete keeps the last report made before the throw, 1 here.
  EXPECT_EQ(progress.PartsComplete(), 1);
}

TEST_F(SmallWindowsTest, ProgressClosesWhenRoutineEndedBeforeShowing) {
  // Reports 4 of 4 and returns at once, so the routine can end before exec ever shows the window.
  SendProgressWindow progress([](const ui::ProgressCallback& report) { report(4, 4); });
  // Waiting for Finished first makes exec start after the end, which checks that exec still
  // returns instead of waiting for a close that already happened.
  ASSERT_TRUE(WaitUntil([&] { return progress.Finished(); }));
  EXPECT_EQ(progress.exec(), QDialog::Accepted);
  EXPECT_TRUE(progress.EscapedError().isEmpty());
  // The bar shows parts as a percentage: 4 of 4 gives 100, as 3 of 4 gives 75 in the next test.
  EXPECT_EQ(Child<QProgressBar>(&progress, "PbrPreview")->value(), 100);
}

TEST_F(SmallWindowsTest, ProgressShowsPartsAndSecondsWhileRoutineRuns) {
  std::atomic<bool> release{false};
  std::atomic<bool> reported{false};
  // The routine blocks on release, so the window stays open while its label, size and bar are
  // checked from the test thread.
  SendProgressWindow progress([&](const ui::ProgressCallback& report) {
    report(3, 4);
    reported = true;
    while (!release)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  auto* label = Child<QLabel>(&progress, "Label1");
  EXPECT_EQ(label->text(), "消息发送中，请稍候... ...");
  EXPECT_EQ(progress.size(), QSize(556, 131));
  // report runs on the routine's thread, so the test polls until both the flag and the window's
  // count show 3.
  ASSERT_TRUE(WaitUntil([&] { return reported && progress.PartsComplete() == 3; }));
  EXPECT_EQ(progress.TotalParts(), 4);
  // 3 of 4 parts is 75 percent.
  EXPECT_EQ(Child<QProgressBar>(&progress, "PbrPreview")->value(), 75);

  // Each tick of the one-second timer counts a second.
  for (int second = 1; second <= 3; ++second) {
    // Invoking the slot directly instead of waiting for the timer makes each call count exactly
    // one second, giving 1S, 2S and 3S.
    QMetaObject::invokeMethod(&progress, "ShowProgress");
    EXPECT_EQ(label->text(), QString("消息发送中，请稍候(%1S)... ... ").arg(second));
  }
  EXPECT_EQ(progress.SendElapsed(), 3);
  progress.reject(); // the operator cannot close it
  EXPECT_FALSE(progress.Finished());

  // release is set from the event loop that exec runs, so the routine ends only after exec has
  // started and exec then returns Accepted.
  QTimer::singleShot(0, [&] { release = true; });
  EXPECT_EQ(progress.exec(), QDialog::Accepted);
}

TEST_F(SmallWindowsTest, FirstShowRunsOnceWhenTheWindowFirstComesOnTheScreen) {
  QWidget host;
  auto* page = new QWidget(&host);
  int runs = 0;
  bool visibleThen = false;
  // The hook is attached to a child of a host that is still hidden.
  ui::OnFirstShow(page, [&] {
    ++runs;
    visibleThen = page->isVisible();
  });
  page->show(); // its host is hidden: not on the screen yet
  EXPECT_EQ(runs, 0);
  host.show();
  // Showing the host makes the child visible, which runs the hook once, and isVisible is already
  // true inside the hook.
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(visibleThen);
  page->hide();
  page->show();
  host.hide();
  host.show();
  QCoreApplication::processEvents();
  // Later hide and show cycles of the child or the host, with posted events flushed, do not run
  // the hook again.
  EXPECT_EQ(runs, 1);
}

TEST_F(SmallWindowsTest, WaitWindowShowsTextAndClosesOnDoubleClick) {
  ui::WaitWindow wait;
  // Constructing a WaitWindow registers it as the instance that WaitNotice uses.
  ASSERT_EQ(ui::WaitWindow::Instance(), &wait);
  auto* label = Child<QLabel>(&wait, "Label1");
  wait.show();
  EXPECT_EQ(label->text(), "正在加载数据，请等待。。。");
  wait.hide();
  {
    // For its scope the notice shows the registered window with the processing text, and it hides
    // the window when it is destroyed.
    ui::WaitNotice notice;
    EXPECT_TRUE(wait.isVisible());
    EXPECT_EQ(label->text(), "正在处理数据，请等待。。。");
    EXPECT_EQ(wait.WaitText(), "正在处理数据，请等待。。。");
  }
  EXPECT_FALSE(wait.isVisible());
  wait.SetWaitText(QStringLiteral("正在导入号码"));
  wait.show();
  EXPECT_EQ(label->text(), "正在导入号码");
  wait.hide();
  wait.SetWaitText(QString());

  wait.show();
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
  // A double click on the label is enough to hide the whole window.
  QApplication::sendEvent(label, &doubleClick);
  EXPECT_FALSE(wait.isVisible());
}

TEST_F(SmallWindowsTest, AboutBoxShowsProductAndClosesOnClick) {
  ui::AboutBox about;
  about.show();
  EXPECT_EQ(Child<QLabel>(&about, "Label1")->text(), "产品名称：Smevo短信平台");
  EXPECT_TRUE(Child<QLabel>(&about, "Label1")->font().bold());
  EXPECT_EQ(Child<QLabel>(&about, "Label2")->text(), "产品版本：V1.1.1");
  EXPECT_EQ(Child<QLabel>(&about, "Label3")->text(),
            QString("公司网址：") + QString::fromUtf8(ui::kSupplierUrl));
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // A press on a label, Label2 here, closes the box with Accepted.
  QApplication::sendEvent(Child<QLabel>(&about, "Label2"), &click);
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(SmallWindowsTest, DialogSeamScriptsAnswersAndBuildsErrorTexts) {
  ui::ScriptedDialogs inner; // nests: the newest is the one asked
  EXPECT_EQ(&ui::CurrentDialogs(), &inner);
  // With no answer queued, the scripted seam returns Yes for this Yes/No box.
  EXPECT_EQ(ui::ShowBox(nullptr, "t", "x", ui::BoxIcon::Question, QMessageBox::Yes | QMessageBox::No),
            QMessageBox::Yes);
  inner.QueueAnswer(QMessageBox::No);
  EXPECT_FALSE(ui::AskOkCancel(nullptr, "q"));
  // The fixture's own scripted dialogs saw nothing, since every box went to the newer inner seam.
  EXPECT_TRUE(dialogs.AllShown().empty());

  IoError io("磁盘已满");
  // The network text lays out a fixed prefix, the error's type name and its message, separated by
  // blank CRLF lines.
  EXPECT_EQ(ui::NetworkErrorText(io),
            "发生错误：请检查您是否可以正常连接互联网?\r\n\r\n错误对象：IoError\r\n\r\n错误原因：磁盘已满");
  // FailureText joins the prefix, the exception's type name and its message with no separator,
  // giving OutOfRange followed by x.
  EXPECT_EQ(ui::FailureText("打开客户资料失败：", std::out_of_range("x")), "打开客户资料失败：OutOfRangex");
  // ShowFailure shows an information box with the same prefix-type-message text that FailureText
  // builds.
  ui::ShowFailure(nullptr, "保存失败：", io);
  EXPECT_EQ(inner.LastBox().title, "提示信息...");
  EXPECT_EQ(inner.LastBox().icon, ui::BoxIcon::Information);
  EXPECT_EQ(inner.LastBox().text, "保存失败：IoError磁盘已满");
}

} // namespace
} // namespace smevo::test
