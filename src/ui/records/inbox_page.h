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
#include "ui/common/page_links.h"

class QDateEdit;
class QLineEdit;
class QShowEvent;
class QTableView;

namespace smevo::ui {

class InboxPage : public ListPage {
  Q_OBJECT

public:
  // "回复" hands the current message to the compose page through
  // links.beginReply.
  explicit InboxPage(Database& db, PageLinks links = {}, QWidget* parent = nullptr);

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
  PageLinks links_;
  QDateEdit* DateTimePicker1;
  QDateEdit* DateTimePicker2;
  QLineEdit* RzEdit1;
  QLineEdit* RzEdit2;
  QTableView* DBGrid_KH;
};

} // namespace smevo::ui
