// PhraseLibraryPage, "短语库": the phrase library page. The phrase groups as a tree
// with the roots "所有短语" and "未分组短语", the phrases of the selected
// node, and the commands on both; built on the centre page the address book
// shares. Where the library differs from the address book: groups are never
// renamed, a group lists its direct sub-groups' phrases too, the roots list
// through an outer join (a phrase whose group is gone is listed), one row at
// a time, and "发送短信" hands the phrase's text to the compose page.
#pragma once

#include <functional>

#include "ui/common/centre_page.h"
#include "ui/common/page_links.h"

namespace smevo::ui {

class PhraseLibraryPage : public CentrePage {
  Q_OBJECT

public:
  // "发送短信" hands the phrase over through links.composeText.
  explicit PhraseLibraryPage(Database& db, PageLinks links = {}, QWidget* parent = nullptr);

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

  void FormShow() override;

private:
  PageLinks links_;
  // Set while the page shows for the first time: its first list is the
  // phrases whose group exists, not the "所有短语" root's outer join.
  bool firstList_ = false;
};

} // namespace smevo::ui
