#include "ui/common/chinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace smevo::ui {

bool InstallChineseTexts(QCoreApplication& app) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  // Owned by the application: it lives as long as the texts are used.
  auto* qtTexts = new QTranslator(&app);
  if (!qtTexts->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete qtTexts;
    return false;
  }
  return QCoreApplication::installTranslator(qtTexts);
}

} // namespace smevo::ui
