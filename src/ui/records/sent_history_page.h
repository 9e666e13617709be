// SentHistoryPage, "查看历史短信": the sent history, by content (one row per
// submitted message) or by number (one row per recipient with the gateway's
// result), filtered by a date range and text fragments; delete the current
// row, clear the range, export.
#pragma once

#include "store/day_range.h"
#include "store/row_source.h"
#include "ui/common/list_page.h"
#include "ui/common/page_links.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QTableView;

namespace smevo::ui {

class SentHistoryPage : public ListPage {
  Q_OBJECT

public:
  enum Mode { kByContent = 0, kByNumber = 1 };

  // Hands nothing over: `links` is taken so that every page is made alike.
  explicit SentHistoryPage(Database& db, const PageLinks& links = {}, QWidget* parent = nullptr);

  Mode DisplayMode() const { return mode_; }
  // The list of a mode with the page's filters.
  ListQuery Query(Mode mode) const;
  // The date range of the pickers.
  DayRange Range() const;

private:
  void FormShow() override;
  void RunSearch();
  void ShowMode(Mode mode);
  void DeleteRecord();
  void ExportRecords();
  void ClearHistory();

  Database& db_;
  Mode mode_ = kByNumber;
  QRadioButton* byContent_;
  QRadioButton* byNumber_;
  QDateEdit* DateTimePicker1;
  QDateEdit* DateTimePicker2;
  QLineEdit* RzEdit2;
  QLineEdit* RzEdit1;
  QTableView* RzDBGrid_MX;
  QTableView* DBGrid_KH;
  QPlainTextEdit* RzDBMemo1;
};

} // namespace smevo::ui
