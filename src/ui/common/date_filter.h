// The date filters of the list windows: a day picker, the days it stands for
// as a TimePoint, and the rule for pickers that belong to a check box
// (enabled on white when it is ticked, disabled on RGB 242, 242, 238 when
// it is cleared).
#pragma once

#include <QDate>
#include <initializer_list>

#include "app/datetime.h"

class QDateEdit;
class QWidget;

namespace smevo::ui {

// A day picker "yyyy-MM-dd" with a calendar pop-up.
QDateEdit* MakeDatePicker(QWidget* parent, const char* objectName);

// The day of a moment, and midnight of a day (local time).
QDate DayOf(TimePoint moment);
TimePoint StartOf(const QDate& day);
// The picker's day (midnight).
TimePoint PickedDay(const QDateEdit* picker);

// Enables the pickers on a white background, or disables them on the
// cleared colour. Enabling gives the first of them the keyboard focus when
// `focusFirst`.
void SetPickersEnabled(std::initializer_list<QDateEdit*> pickers, bool enabled, bool focusFirst = true);

} // namespace smevo::ui
