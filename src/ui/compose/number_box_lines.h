// How the compose page's number box shows a long list of numbers.
//
// The box's text is numbers joined by ';'. Shown as one paragraph, every
// change lays the whole paragraph out again (a text edit lays out paragraph
// by paragraph), so adding one number to 100 000 costs a quarter of a
// second. The box therefore shows the list in paragraphs of bounded length:
// a line break goes after a ';' once the line has reached kNumberLineChars.
// Line breaks and ';' are both separators to the recipients parser, which
// drops empty entries, so a break after a ';' never changes a recipient; the
// page still reads the box without them (WithoutLineBreaks), so that the
// text it hands on is the ';'-joined list itself.
#pragma once

#include <QString>
#include <QStringView>

namespace smevo::ui {

// Characters after which a line of numbers is broken at its next ';'
// (about 340 numbers of 11 digits).
inline constexpr qsizetype kNumberLineChars = 4096;

// `text` with a line break inserted after each ';' at which the current line
// holds at least `maxLine` characters. `lineLength` is the length of the line
// the text continues (0 for a text of its own) and is left at the length of
// its last line. Breaks already in the text start new lines.
QString WithLineBreaks(QStringView text, qsizetype& lineLength, qsizetype maxLine = kNumberLineChars);

// `text` without the line breaks that directly follow a ';'.
QString WithoutLineBreaks(const QString& text);

} // namespace smevo::ui
