// InboxPage, "查看接收短信": the inbox. Filtered by a date range, the content
// and the sender's number; answer the current message through the compose
// page, fetch new messages now, export, delete the current row, clear the
// range.
#pragma once

#include <QString>
#include <functional>

#include "store/day_range.h"
#include "store/row_source.h"
#include "ui/common/list_page.h"

class QDateEdit;
class QLineEdit;
class QShowEvent;
class QTableView;

namespace smevo::ui {

class MainWindow;

class InboxPage : public ListPage {
  Q_OBJECT

public:
  // Hands an answer to the compose page (ShowComposePage, then BeginReply).
  using ReplyHandler =
      std::function<void(const QString& guid, const QString& number, const QString& content)>;

  InboxPage(Database& db, ReplyHandler reply, QWidget* parent = nullptr);

  ListQuery Query() const;
  DayRange Range() const;

private:
  void FormShow() override;
  void RunSearch();
  void Reply();
  void ReceiveMessages();
  void ExportRecords();
  void DeleteRecord();
  void ClearRange();

  Database& db_;
  ReplyHandler reply_;
  QDateEdit* DateTimePicker1;
  QDateEdit* DateTimePicker2;
  QLineEdit* RzEdit1;
  QLineEdit* RzEdit2;
  QTableView* DBGrid_KH;
};

// The main window's hand-over: shows the compose page as its toolbar button
// does and starts the reply there.
InboxPage::ReplyHandler InboxReplyToCompose(MainWindow& client);

} // namespace smevo::ui
