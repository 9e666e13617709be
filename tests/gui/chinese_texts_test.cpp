// Qt's own texts in the program's windows are Chinese: the operator is told
// to press "确定", and the calendar names its months in Chinese.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDate>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace {

TEST(ChineseTexts, StandardButtonsReadInChinese) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"),
                  QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
  struct Case {
    QMessageBox::StandardButton button;
    const char* text;
  } cases[] = {{QMessageBox::Ok, "确定"},
               {QMessageBox::Cancel, "取消"},
               {QMessageBox::Yes, "是"},
               {QMessageBox::No, "否"}};
  for (const auto& c : cases) {
    QAbstractButton* button = box.button(c.button);
    ASSERT_NE(button, nullptr);
    // The mnemonic marker may follow the text ("是(&Y)").
    EXPECT_TRUE(button->text().startsWith(QString::fromUtf8(c.text))) << button->text().toStdString();
  }
}

TEST(ChineseTexts, CalendarNamesMonthsInChinese) {
  QCalendarWidget calendar;
  calendar.setSelectedDate(QDate(2026, 12, 13));
  auto* month = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->text(), QStringLiteral("十二月"));
}

} // namespace
