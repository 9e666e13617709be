// CustomerGroupDialog: adds a customer group under a parent ("增加客户分组") or gives
// a customer group a new name ("修改客户分组"). Opened by the customer centre.
#pragma once

#include "ui/common/group_dialog.h"

namespace smevo::ui {

class CustomerGroupDialog : public GroupDialog {
  Q_OBJECT

public:
  // Adding: the parent's code (0: the top) and name ("所有客户" for the top).
  // Renaming: the group's own code and current name.
  CustomerGroupDialog(QWidget* parent, Database& db, GroupDialogMode mode, std::int64_t code,
                      const QString& name);
};

} // namespace smevo::ui
