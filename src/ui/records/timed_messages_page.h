// TimedMessagesPage, "查看定时短信": the timed messages still waiting, filtered by
// the days they were created and the days they are scheduled for; "取消定时"
// asks the gateway to drop the current one and deletes it once the gateway
// confirms.
#pragma once

#include "store/row_source.h"
#include "ui/common/list_page.h"
#include "ui/common/page_links.h"

class QCheckBox;
class QDateEdit;
class QPlainTextEdit;
class QShowEvent;
class QTableView;

namespace smevo::ui {

class TimedMessagesPage : public ListPage {
  Q_OBJECT

public:
  // Hands nothing over: `links` is taken so that every page is made alike.
  explicit TimedMessagesPage(Database& db, const PageLinks& links = {}, QWidget* parent = nullptr);

  ListQuery Query() const;

private:
  void FormShow() override;
  void CreatedFilterTicked();
  void TimedFilterTicked();
  void RunSearch();
  void CancelTimed();

  Database& db_;
  QCheckBox* CheckBox_CJSJ;
  QDateEdit* DateTimePicker1;
  QDateEdit* DateTimePicker2;
  QCheckBox* CheckBox_DSSJ;
  QDateEdit* DateTimePicker3;
  QDateEdit* DateTimePicker4;
  QTableView* DBGrid_KH;
  QPlainTextEdit* RzDBMemo1;
};

} // namespace smevo::ui
