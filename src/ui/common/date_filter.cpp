/*
 * Builds the day pickers of the list windows and converts between a picker's QDate and a TimePoint
 * at local midnight. It also enables or disables groups of pickers together, swapping each one's
 * style so a disabled picker shows the grey colour instead of white.
 */
#include "ui/common/date_filter.h"

#include <QDateEdit>
#include <QString>

namespace smevo::ui {

namespace {
// Scoped to the editor: a bare background-color would reach the calendar
// pop-up too.
const QString kPickerOnStyle = QStringLiteral("QDateTimeEdit { background-color: white; }");
const QString kPickerOffStyle = QStringLiteral("QDateTimeEdit { background-color: rgb(242, 242, 238); }");
} // namespace

QDateEdit* MakeDatePicker(QWidget* parent, const char* objectName) {
  auto* picker = new QDateEdit(parent);
  picker->setObjectName(objectName);
  picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  picker->setCalendarPopup(true);
  picker->setMinimumDate(QDate(1900, 1, 1));
  // A new picker starts in the enabled style; SetPickersEnabled swaps the sheet whenever the state
  // changes.
  picker->setStyleSheet(kPickerOnStyle);
  return picker;
}

QDate DayOf(TimePoint moment) {
  const LocalTime l = ToLocal(moment);
  return {l.year, l.month, l.day};
}

TimePoint StartOf(const QDate& day) { return FromLocal(day.year(), day.month(), day.day()); }

TimePoint PickedDay(const QDateEdit* picker) { return StartOf(picker->date()); }

void SetPickersEnabled(std::initializer_list<QDateEdit*> pickers, bool enabled, bool focusFirst) {
  for (QDateEdit* picker : pickers) {
    picker->setEnabled(enabled);
    picker->setStyleSheet(enabled ? kPickerOnStyle : kPickerOffStyle);
  }
  // The size check keeps begin() from being read on an empty list. Disabling never moves the
  // focus.
  if (enabled && focusFirst && pickers.size() > 0) (*pickers.begin())->setFocus();
}

} // namespace smevo::ui
