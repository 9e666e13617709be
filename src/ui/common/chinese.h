// The program speaks Chinese throughout, Qt's own texts included: the
// standard buttons ("确定", "取消", "是", "否"), the file dialogs, the text
// boxes' context menus and the calendar's month and weekday names.
#pragma once

class QCoreApplication;

namespace smevo::ui {

// Sets the Chinese (China) locale as the default and installs Qt's Chinese
// translations (qtbase_zh_CN from the Qt translations directory). Returns
// false when the translations are missing (Qt's texts then stay English).
// Call once, after the application object exists.
bool InstallChineseTexts(QCoreApplication& app);

} // namespace smevo::ui
