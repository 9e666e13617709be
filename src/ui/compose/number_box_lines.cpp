/*
 * Adds display line breaks after ';' to the number box's text, and strips the breaks that directly
 * follow a ';' when the box is read back.
 */
#include "ui/compose/number_box_lines.h"

#include <algorithm>

namespace smevo::ui {

QString WithLineBreaks(QStringView text, qsizetype& lineLength, qsizetype maxLine) {
  QString out;
  out.reserve(text.size() + text.size() / std::max<qsizetype>(maxLine, 1) + 1);
  qsizetype line = lineLength;
  for (const QChar c : text) {
    out.append(c);
    if (c == u'\n') {
      line = 0;
      continue;
    }
    ++line;
    // The ';' counts toward the line. With maxLine 3, "12;34" breaks after "12;" because the line
    // has reached 3.
    if (c == u';' && line >= maxLine) {
      out.append(u'\n');
      line = 0;
    }
  }
  lineLength = line;
  return out;
}

QString WithoutLineBreaks(const QString& text) {
  if (!text.contains(u'\n')) return text;
  QString out;
  out.reserve(text.size());
  QChar previous;
  for (const QChar c : text) {
    if (!(c == u'\n' && previous == u';')) out.append(c);
    previous = c;
  }
  return out;
}

} // namespace smevo::ui
