// The four filters of the customer search and the customer picker: number
// (prefix), name (part), industry and ticked groups, each behind its check
// box, giving a CustomerFilter (every value bound by the store; nothing
// typed here ever becomes statement text).
//
// Controls: CheckBox_SJH "手机号码：" + Edit_SJH (11 characters, no input
// method), CheckBox_YHXM "客户姓名：" + Edit_YHXM, CheckBox_HYMC "行业名称："
// + ComboBox_HYMC (pick-only, "code=name"), CheckBox_KHLB "客户分组：" +
// CheckTree_KH (the customer groups with check boxes, no roots). All
// controls start disabled.
#pragma once

#include <QColor>
#include <QWidget>

#include "store/customers.h"
#include "ui/common/category_tree_widget.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QTreeWidget;

namespace smevo::ui {

class CustomerFilterBox : public QWidget {
  Q_OBJECT

public:
  // `disabledColour`: the background of a control whose box is clear.
  CustomerFilterBox(QWidget* parent, Database& db, CategoryTreeKind treeKind, QColor disabledColour);

  // Fills the industry list and the group tree (expanded). Throws
  // DatabaseError; what was filled stays.
  void Fill();
  // Fill() on the first call only (the owning window's first show); a
  // failure is shown over `owner` and not retried.
  void FillOnce(QWidget* owner);
  // The filter of the ticked boxes. An industry box with no industry to
  // choose adds no condition.
  CustomerFilter Filter() const;

  QTreeWidget* Tree() const { return CheckTree_KH; }

private:
  // A box ticked or cleared: its control enabled (white, focused) or
  // disabled (grey); text fields emptied either way; the industry box
  // chooses the first industry when ticked.
  void BoxClicked(QCheckBox* box, QWidget* control);

  Database& db_;
  CategoryTreeKind treeKind_;
  QColor disabledColour_;
  bool filled_ = false;
  QCheckBox* CheckBox_SJH;
  QLineEdit* Edit_SJH;
  QCheckBox* CheckBox_YHXM;
  QLineEdit* Edit_YHXM;
  QCheckBox* CheckBox_HYMC;
  QComboBox* ComboBox_HYMC;
  QCheckBox* CheckBox_KHLB;
  QTreeWidget* CheckTree_KH;
};

// The industries of the dictionary as "code=name" items, in code order.
void FillIndustries(QComboBox* combo, Database& db);

} // namespace smevo::ui
