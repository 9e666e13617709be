// PhraseGroupDialog, "增加短语分组": adds a phrase group under a parent. Phrase
// groups are never renamed.
#pragma once

#include <cstdint>

#include "ui/common/group_dialog.h"

namespace smevo::ui {

class PhraseGroupDialog : public GroupDialog {
  Q_OBJECT

public:
  // `parentCode` 0 and the name "所有短语" for a group at the top.
  PhraseGroupDialog(Database& db, std::int64_t parentCode, const QString& parentName,
                    QWidget* parent = nullptr);
};

} // namespace smevo::ui
