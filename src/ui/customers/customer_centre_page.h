// CustomerCentrePage, "客户中心": the address book page. The customer groups on the
// left (roots "所有客户" and "未分组客户"), the customers of the selected node
// on the right with the count line; groups are added, renamed and deleted
// here (CustomerGroupDialog), customers added and changed in CustomerEditor, found with
// CustomerSearchDialog, deleted, and their numbers handed to the compose page. The
// page's shape is CentrePage's; this class holds the customer statements
// and commands.
#pragma once

#include <QString>
#include <functional>

#include "ui/common/centre_page.h"
#include "ui/common/page_links.h"

namespace smevo::ui {

class CustomerCentrePage : public CentrePage {
  Q_OBJECT

public:
  // "发送短信" hands the numbers over through links.composeNumbers.
  explicit CustomerCentrePage(Database& db, PageLinks links = {}, QWidget* parent = nullptr);

  // The commands, as their buttons and menu entries run them.
  void NewCustomer() { NewItem(); }
  void ModifyCustomer() { ModifyItem(); }
  void DeleteSelectedCustomers() { DeleteItems(); }
  void FindCustomers() { FindItems(); }
  void SendToMarkedCustomers() { SendItems(); }

protected:
  ListQuery NodeQuery(const SelectedNode& node) override;
  std::unique_ptr<GroupDialog> MakeGroupDialog(GroupDialogMode mode, std::int64_t code,
                                               const QString& name) override;
  void DeleteGroupRow(std::int64_t code) override;
  void NewItem() override;
  void ModifyItem() override;
  void DeleteItems() override;
  void FindItems() override;
  void SendItems() override;

private:
  PageLinks links_;
};

} // namespace smevo::ui
