// ComposePage, "发送短信": the compose page. The operator writes the message
// (with its counter, signature box and part preview), collects numbers in
// the number box (typed, or from the customer tree), and sends now or at a
// chosen minute. Counting, parsing, checking, batching and recording live in
// src/sending; this window moves text in and out, shows the boxes and runs
// the send on the progress window's thread.
//
// Other pages hand work over through a narrow set of calls, after showing
// the page (the PageLinks hand-overs wired in ui/main/pages.cpp): SetMessageText (phrase library, phrase and
// history imports), SetNumbers (customer centre), AddNumbers (pickers, by
// the substring rule) and BeginReply (the inbox's reply). The page's send
// state is read-only from outside.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "sending/recipients.h"
#include "sending/send_checks.h"
#include "ui/common/page_links.h"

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
class QModelIndex;
class QTreeView;

namespace smevo {
class Database;
}

namespace smevo::ui {

class CategoryTreeModel;

class ComposePage : public QWidget {
  Q_OBJECT

public:
  // `db` is the connection the page uses on the user-interface thread (the
  // main window's shared one); the import buttons open what `links` gives
  // them (pickPhrase, pickCustomerNumbers, pickHistory, pickFileNumbers).
  explicit ComposePage(Database& db, PageLinks links = {}, QWidget* parent = nullptr);
  ~ComposePage() override;

  // ---- handing work over ----
  // Replaces the whole message text (the signature box is left as it is).
  void SetMessageText(const QString& text);
  // Replaces the whole number box.
  void SetNumbers(const QString& numbers);
  // Appends ";" and the number unless it already occurs anywhere in the
  // number box. True when appended.
  bool AddNumber(const QString& number);
  // The same for several numbers, writing the box once; the count appended.
  int AddNumbers(const QStringList& numbers);
  // Answers an inbox row: the number box becomes the sender's number, the
  // text "[回复:" number "]" and the received content, and the next
  // immediate send marks the row `guid` (JSDX.GUID) as answered. A timed
  // send or "新增短信" drops the mark.
  void BeginReply(const QString& guid, const QString& number, const QString& content);

  // ---- state of the page ----
  // The next immediate send answers the inbox row PendingReplyGuid().
  bool IsReplyPending() const { return ReplyPending; }
  const QString& PendingReplyGuid() const { return ReplyGuid; }
  // The valid numbers of the last send, in box order (duplicates kept).
  const QStringList& LastRecipients() const { return Recipients; }
  // The text of the last confirmed send, as sent (CR LF line breaks).
  const QString& LastMessageText() const { return MessageText; }
  // The identifier of the last send (braced upper-case GUID).
  const QString& LastMessageGuid() const { return MessageGuid; }
  // The customer tree shows its groups at the first show and takes its
  // customers in right after its first paint; true until then.
  bool IsTreeLoading() const { return customersPending_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
  void MessageTextChanged();
  void SignatureTicked();
  void UpdatePreview();
  void TimedTicked();
  void NewMessage();
  void SendNow();
  void ClosePage();
  void ImportPhrase();              // the phrase picker, in compose_phrases.cpp
  void ImportRegisteredCustomers(); // "导入登记客户"
  void AddNodeNumber(const QModelIndex& index);
  void ShowTreeMenu(const QPoint& pos);
  void ExpandTree();
  void CollapseTree();
  void TickAll();
  void UntickAll();
  void InvertTicks();
  void ImportTickedNumbers();
  void ImportAllNumbers();
  void ImportFromFile();

private:
  QWidget* BuildHeader();
  QWidget* BuildTopPages();
  QWidget* BuildRecipientPages();
  void BuildTreeMenu();

  void FormShow();
  void FillTree();
  // Adds the customers to the tree (the second half of FillTree) unless
  // done already. Every tree command runs it first.
  void LoadTreeCustomers();
  // Shows one of the send button's boxes; true for OK/Yes.
  bool ShowPrompt(const SendPrompt& prompt);
  void FocusField(SendField field);
  // The date of one picker with the time of day of the other.
  TimePoint ScheduledMoment() const;
  // Adds the leading text of every childless node (ticked ones only when
  // `tickedOnly`), in tree order.
  void ImportLeafNumbers(bool tickedOnly);
  // Appends ";" and each number not yet in the box, at the end of the box in
  // one edit; the count appended.
  int AppendNumbers(const std::vector<std::string>& numbers);
  void SetAllTicks(bool ticked);
  // The history picker: numbers (true) or content.
  void ImportHistory(bool numbers);

  Database& db_;
  PageLinks links_;
  bool customersPending_ = false;
  bool sending_ = false;
  // The number box's text with its index of numbers, kept in step with
  // Memo_SJHM by AppendNumbers; stale after any other change of the box.
  NumberBox numberIndex_;
  bool numberIndexStale_ = true;
  bool appending_ = false;
  // Set by BeginReply; consumed by an immediate send that records the reply,
  // dropped by a timed send and by "新增短信".
  bool ReplyPending = false;
  QString ReplyGuid;
  // Filled by the send button.
  QStringList Recipients;
  QString MessageText;
  QString MessageGuid;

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
  QPushButton* Button_ImportPhrase;
  QPushButton* Button_ImportHistoryText;
  QCheckBox* CheckBox_GRQM;
  QListWidget* ListBox_DXNR;
  QCheckBox* CheckBox_DS;
  QDateEdit* DateTimePicker_DSRQ;
  QTimeEdit* DateTimePicker_DSSJ;
  // recipients
  QTabWidget* PageControl_SJHM;
  QWidget* TabSheet4;
  QLabel* Label_SJHMTS;
  QTreeView* CheckTree_KH;
  CategoryTreeModel* treeModel_;
  QPlainTextEdit* Memo_SJHM;
  QPushButton* Button_ImportCustomers;
  QPushButton* Button_ImportHistoryNumbers;
  QPushButton* Button_ImportFile;
  QMenu* PopupMenu1;
};

} // namespace smevo::ui
