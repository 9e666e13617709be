// TForm_XTSZ, "参数设置": the settings page. Five groups, each with its own
// "保存" that stores that group alone (app/settings_groups): the signature,
// the industries customers are classed by (SJZD, store/dictionary), the
// timed-message scan interval, the receiver and the enterprise SMS centre
// bridge. The page also starts and pauses the bridge and opens the editor
// of its link.udl (LinkEditor).
#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

namespace smevo {
class Database;
class PollingWorker;
} // namespace smevo

namespace smevo::ui {

class TForm_Client;

class TForm_XTSZ : public QWidget {
  Q_OBJECT

public:
  // The connection the page uses on the user-interface thread (the main
  // window's shared one); may return null before the login.
  using DatabaseSource = std::function<Database*()>;
  // The bridge worker the start/stop button resumes and pauses; null when
  // the program has none (the caption and label still change).
  using BridgeSource = std::function<PollingWorker*()>;

  explicit TForm_XTSZ(TForm_Client& client);
  TForm_XTSZ(DatabaseSource database, BridgeSource bridge, QWidget* parent = nullptr);
  ~TForm_XTSZ() override;

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void FormShow();
  void Button_BCQMClick();
  void Button_TJHYClick();
  void Button_SCHYClick();
  void Button_JGSJClick();
  void RzBitBtn1Click();
  void RzBitBtn2Click();
  void RzBitBtn3Click();
  void RzBitBtn4Click();
  void RzBmpButton1Click();

private:
  QWidget* BuildSignatureGroup();
  QWidget* BuildIndustryGroup();
  QWidget* BuildScanGroup();
  QWidget* BuildReceiverGroup();
  QWidget* BuildBridgeGroup();
  // The page's connection; throws DatabaseError when there is none.
  Database& Store() const;
  void AppendIndustry(const QString& name, qint64 value);
  void ShowBridgeRunning(bool running);

  DatabaseSource database_;
  BridgeSource bridge_;
  bool firstShow_ = true;

  QToolButton* RzBmpButton1;
  QLineEdit* Edit_DXQM;
  QPushButton* Button_BCQM;
  QTableWidget* ListView1;
  QLineEdit* Edit_HYMC;
  QSpinBox* SpinEdit_HYSZ;
  QPushButton* Button_TJHY;
  QPushButton* Button_SCHY;
  QSpinBox* SpinEdit_DSDX;
  QPushButton* Button_JGSJ;
  QCheckBox* RzCheckBox_JS;
  QSpinBox* RzSpinEdit1;
  QCheckBox* RzCheckBox1;
  QLineEdit* RzEdit3;
  QPushButton* RzBitBtn1;
  QCheckBox* RzCheckBox_DXZX;
  QSpinBox* RzSpinEdit2;
  QLineEdit* RzEdit1;
  QLineEdit* RzEdit4;
  QLineEdit* RzEdit2;
  QPushButton* RzBitBtn4;
  QPushButton* RzBitBtn2;
  QPushButton* RzBitBtn3;
  QLabel* Label_DXZX;
  QLabel* Label10;
};

} // namespace smevo::ui
