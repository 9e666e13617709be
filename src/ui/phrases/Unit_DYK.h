// TForm_DYK, "短语库": the phrase library page. The phrase groups as a tree
// with the roots "所有短语" and "未分组短语", the phrases of the selected
// node, and the commands on both; built on the centre page the address book
// shares. Where the library differs from the address book: groups are never
// renamed, a group lists its direct sub-groups' phrases too, the roots list
// through an outer join (a phrase whose group is gone is listed), one row at
// a time, and "发送短信" hands the phrase's text to the compose page.
#pragma once

#include <functional>

#include "ui/common/centre_page.h"

namespace smevo::ui {

class TForm_Client;
class TForm_FSDX;

class TForm_DYK : public CentrePage {
  Q_OBJECT

public:
  explicit TForm_DYK(TForm_Client& client);
  // `compose` hosts the compose page and returns it (null when there is none).
  TForm_DYK(Database& db, std::function<TForm_FSDX*()> compose, QWidget* parent = nullptr);

protected:
  ListQuery NodeQuery(const SelectedNode& node) override;
  std::unique_ptr<GroupDialog> MakeGroupDialog(GroupDialogMode mode, std::int64_t code,
                                               const QString& name) override;
  void DeleteGroupRow(std::int64_t code) override;
  void NewItem() override;     // Button_XZKHClick
  void ModifyItem() override;  // MenuItem_XGKHClick
  void DeleteItems() override; // Button_SCKHClick
  void FindItems() override;   // Button_CZKHClick
  void SendItems() override;   // MenuItem_FSDXClick

  void FormShow() override;

private:
  std::function<TForm_FSDX*()> compose_;
  // Set while the page shows for the first time: its first list is the
  // phrases whose group exists, not the "所有短语" root's outer join.
  bool firstList_ = false;
};

} // namespace smevo::ui
