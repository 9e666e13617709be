// TForm_FSDX, "发送短信": the compose page. The operator writes the message
// (with its counter, signature box and part preview), collects numbers in
// the number box (typed, or from the customer tree), and sends now or at a
// chosen minute. Counting, parsing, checking, batching and recording live in
// src/sending; this window moves text in and out, shows the boxes and runs
// the send on the progress window's thread.
//
// Other pages hand work over by writing into the page: NumbersBox() and
// TextBox() are the two boxes, and ReplyPending/ReplyGuid mark the inbox row
// the next immediate send answers.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "app/datetime.h"
#include "sending/recipients.h"
#include "sending/send_checks.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace smevo {
class Database;
}

namespace smevo::ui {

class TForm_Client;

class TForm_FSDX : public QWidget {
  Q_OBJECT

public:
  // The connection the page uses on the user-interface thread (the main
  // window's shared one); may return null before the login.
  using DatabaseSource = std::function<Database*()>;

  explicit TForm_FSDX(TForm_Client& client);
  explicit TForm_FSDX(DatabaseSource database, QWidget* parent = nullptr);
  ~TForm_FSDX() override;

  // The next immediate send answers the inbox row ReplyGuid (JSDX.GUID).
  bool ReplyPending = false;
  QString ReplyGuid;
  // The valid numbers of the last send, in box order (duplicates kept).
  QStringList Recipients;
  // The text of the last confirmed send, as sent (CR LF line breaks).
  QString MessageText;
  // The identifier of the last send (braced upper-case GUID).
  QString MessageGuid;

  QPlainTextEdit* NumbersBox() const { return Memo_SJHM; }
  QPlainTextEdit* TextBox() const { return Memo_DXNR; }

  // Appends ";" and the number unless it already occurs anywhere in the
  // number box. True when appended.
  bool AddNumber(const QString& number);
  // The same for several numbers, writing the box once; the count appended.
  int AddNumbers(const QStringList& numbers);

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void Memo_DXNRChange();
  void CheckBox_GRQMClick();
  void PageControl_TopChange();
  void CheckBox_DSClick();
  void RzToolButton1Click();
  void RzToolButton2Click();
  void RzBmpButton1Click();
  void CheckTree_KHDblClick(QTreeWidgetItem* item);
  void CheckTree_KHContextMenu(const QPoint& pos);
  void MenuItem8Click();
  void MenuItem9Click();
  void N11Click();
  void N12Click();
  void N13Click();
  void N15Click();
  void N16Click();

private:
  QWidget* BuildHeader();
  QWidget* BuildTopPages();
  QWidget* BuildRecipientPages();
  void BuildTreeMenu();

  void FormShow();
  void FillTree();
  // Shows one of the send button's boxes; true for OK/Yes.
  bool ShowPrompt(const SendPrompt& prompt);
  void FocusField(SendField field);
  // The date of one picker with the time of day of the other.
  TimePoint ScheduledMoment() const;
  // Adds the leading text of every childless node (ticked ones only when
  // `tickedOnly`), in tree order.
  void ImportLeafNumbers(bool tickedOnly);
  void SetAllTicks(bool ticked);

  DatabaseSource database_;
  bool firstShow_ = true;
  bool sending_ = false;
  NumberBox numberIndex_;

  // header and toolbar
  QLabel* headerTitle_;
  QToolButton* RzBmpButton1;
  QPushButton* RzToolButton1;
  QPushButton* RzToolButton2;
  QLabel* Label_BT;
  // content
  QTabWidget* PageControl_Top;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QWidget* TabSheet3;
  QPlainTextEdit* Memo_DXNR;
  QLabel* Label_DXNR;
  QPushButton* RzBitBtn1;
  QPushButton* RzBitBtn2;
  QCheckBox* CheckBox_GRQM;
  QListWidget* ListBox_DXNR;
  QCheckBox* CheckBox_DS;
  QDateEdit* DateTimePicker_DSRQ;
  QTimeEdit* DateTimePicker_DSSJ;
  // recipients
  QTabWidget* PageControl_SJHM;
  QWidget* TabSheet4;
  QLabel* Label_SJHMTS;
  QTreeWidget* CheckTree_KH;
  QPlainTextEdit* Memo_SJHM;
  QPushButton* RzBitBtn3;
  QPushButton* RzBitBtn4;
  QPushButton* RzBitBtn5;
  QMenu* PopupMenu1;
};

} // namespace smevo::ui
