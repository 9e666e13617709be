// Text at the border between the core (UTF-8 std::string) and the widgets
// (QString).
#pragma once

#include <QString>
#include <string>

namespace smevo::ui {

inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
inline std::string U8(const QString& text) { return text.toStdString(); }

} // namespace smevo::ui
