// SettingsPage, "参数设置": the settings page. Five groups, each with its own
// "保存" that stores that group alone (app/settings_groups): the signature,
// the industries customers are classed by (SJZD, store/dictionary), the
// timed-message scan interval, the receiver and the enterprise SMS centre
// bridge. The page also starts and pauses the bridge and opens the editor
// of its link.udl (LinkEditor).
#pragma once

#include <QWidget>
#include <functional>

#include "ui/common/page_links.h"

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

class SettingsPage : public QWidget {
  Q_OBJECT

public:
  // `db` is the connection the page uses on the user-interface thread (the
  // main window's shared one); the start/stop button resumes and pauses
  // links.bridge() (when it gives none, the caption and label still change).
  explicit SettingsPage(Database& db, PageLinks links = {}, QWidget* parent = nullptr);
  ~SettingsPage() override;

private slots:
  void FormShow();
  void SaveSignatureSetting();
  void AddIndustry();
  void DeleteIndustry();
  void SaveScanInterval();
  void SaveReceiverSetting();
  void SaveBridgeSetting();
  void ToggleBridge();
  void EditLinkFile();
  void ClosePage();

private:
  QWidget* BuildSignatureGroup();
  QWidget* BuildIndustryGroup();
  QWidget* BuildScanGroup();
  QWidget* BuildReceiverGroup();
  QWidget* BuildBridgeGroup();
  Database& Store() const { return db_; }
  void AppendIndustry(const QString& name, qint64 value);
  void ShowBridgeRunning(bool running);

  Database& db_;
  PageLinks links_;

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
  QPushButton* Button_SaveReceiver;
  QCheckBox* RzCheckBox_DXZX;
  QSpinBox* RzSpinEdit2;
  QLineEdit* RzEdit1;
  QLineEdit* RzEdit4;
  QLineEdit* RzEdit2;
  QPushButton* Button_EditLink;
  QPushButton* Button_SaveBridge;
  QPushButton* Button_StartBridge;
  QLabel* Label_DXZX;
  QLabel* Label10;
};

} // namespace smevo::ui
