// The compose page as the operator sees it in an 808 x 600 main window:
// every button shows its whole caption, the boxes get room, and nothing lies
// outside the page. Set SMEVO_COMPOSE_SHOT to a file name to keep a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include "app/globals.h"
#include "gui_fixture.h"
#include "store/database.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "ui/compose/compose_page.h"
#include "ui/main/main_window.h"
#include "ui/main/pages.h"

namespace smevo {
namespace {

// Clears the compose page factory on teardown, so later tests do not get the factory this test
// registered.
class ComposeLayoutTest : public test::GuiTest {
protected:
  ~ComposeLayoutTest() override { ui::RegisterPage(ui::PageId::Compose, {}); }
};

TEST_F(ComposeLayoutTest, PageFitsTheSmallestMainWindow) {
  LoginName = std::string("demo");
  Balance = std::string("1000");
  Signature = std::string("【蓝天科技】");
  {
    // The seeding connection closes at the end of this block, before the window opens its own.
    auto db = OpenStore();
    const std::int64_t regulars = test::SeedGroup(*db, "老客户");
    test::SeedCustomer(*db, "张三", "13800000001", {regulars});
    test::SeedCustomer(*db, "李四", "13800000002");
  }
  // Registered before the window starts, so the window builds its current page with this factory.
  ui::RegisterPage(ui::PageId::Compose,
                   [](Database& db, const ui::PageLinks& links) { return new ui::ComposePage(db, links); });

  ui::MainWindow client;
  // Start calls back for the connection; returning true lets startup go on.
  ASSERT_TRUE(client.Start([](ui::MainWindow& c) {
    c.Connection() = OpenStore();
    return true;
  }));
  client.showNormal();
  client.resize(808, 600);
  QApplication::processEvents();
  auto* page = qobject_cast<ui::ComposePage*>(client.CurrentPage());
  ASSERT_NE(page, nullptr);
  page->SetMessageText(QStringLiteral("尊敬的客户：本店周年庆期间全场八折，欢迎光临！【蓝天科技】"));
  page->SetNumbers(QStringLiteral("13800000001;13900000002\n13700000003"));
  QApplication::processEvents();

  const QRect pageRect = page->rect();
  for (QPushButton* b : page->findChildren<QPushButton*>()) {
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_GE(b->width(), b->sizeHint().width()); // the whole caption shows
    // The button's rectangle is mapped into page coordinates, so it can be compared with the
    // page's rectangle.
    const QRect r(b->mapTo(page, QPoint(0, 0)), b->size());
    EXPECT_TRUE(pageRect.contains(r));
  }
  auto* hint = page->findChild<QLabel*>("Label_SJHMTS");
  ASSERT_NE(hint, nullptr);
  EXPECT_GE(hint->width(), hint->sizeHint().width());
  EXPECT_GE(test::Child<QPlainTextEdit>(page, "Memo_DXNR")->height(), 60);
  EXPECT_GE(test::Child<QPlainTextEdit>(page, "Memo_SJHM")->height(), 80);
  EXPECT_GE(page->findChild<QTreeView*>("CheckTree_KH")->width(), 200);

  // Saves the window, then the page with tab 1 and with tab 2 shown under suffixed names. Events
  // are processed between grabs so each tab is laid out first.
  if (QByteArray out = qgetenv("SMEVO_COMPOSE_SHOT"); !out.isEmpty()) {
    client.grab().save(QString::fromLocal8Bit(out));
    auto* tabs = page->findChild<QTabWidget*>("PageControl_Top");
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    page->grab().save(QString::fromLocal8Bit(out) + ".preview.png");
    tabs->setCurrentIndex(2);
    QApplication::processEvents();
    page->grab().save(QString::fromLocal8Bit(out) + ".timed.png");
  }
  client.hide();
}

} // namespace
} // namespace smevo
