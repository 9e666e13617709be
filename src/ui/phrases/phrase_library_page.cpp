/*
 * The phrase library page is a CentrePage configured with phrase texts and columns. Its overrides
 * choose the list query for each tree node, open the phrase editor and the group dialog, delete,
 * search, and hand a phrase's text to the compose page. The page itself is the ListCursor that the
 * editor steps through and refreshes. firstList_ is set only around FormShow and is cleared by the
 * first NodeQuery, so only that one query uses the WithGroup scope.
 */
#include "ui/phrases/phrase_library_page.h"

#include <QTableView>

#include "store/groups.h"
#include "store/phrases.h"
#include "ui/common/dialogs.h"
#include "ui/common/ui_text.h"
#include "ui/phrases/phrase_editor.h"
#include "ui/phrases/phrase_group_dialog.h"
#include "ui/phrases/phrase_search_dialog.h"

namespace smevo::ui {
namespace {

CentreTexts PhraseTexts() {
  CentreTexts t;
  t.title = QStringLiteral("系统设置——短语库");
  t.treeObjectName = "TreeView_LM";
  t.treeKind = CategoryTreeKind::PhraseLibrary;
  t.itemWord = QStringLiteral("短语");
  t.newItem = QStringLiteral("新增短语");
  t.modifyItem = QStringLiteral("修改短语");
  t.deleteItem = QStringLiteral("删除短语");
  t.findItem = QStringLiteral("查找短语");
  t.openFailure = QStringLiteral("打开短语表失败：");
  t.groupHasItems = QStringLiteral("你选择的类别还存在短语资料，不能被删除");
  t.deleteGroupAsk = QStringLiteral("您真的要删除这条短语类别？");
  t.renameGroups = false;
  t.multiSelect = false;
  return t;
}

std::vector<ListColumn> PhraseColumns() {
  return {{"LMMC", QStringLiteral("栏目名称"), 100, Qt::AlignCenter},
          {"XXNR", QStringLiteral("信息内容"), 500},
          {"ZHXGRQ", QStringLiteral("最后修改日期"), 120, Qt::AlignCenter}};
}

} // namespace

PhraseLibraryPage::PhraseLibraryPage(Database& db, PageLinks links, QWidget* parent)
    : CentrePage(db, PhraseTexts(), PhraseColumns(), parent), links_(std::move(links)) {
  setObjectName("Form_DYK");
  setWindowTitle(QStringLiteral("短语库"));
}

// The flag is set around the base FormShow so that any list query it triggers sees it, and is
// cleared afterwards in case no query ran.
void PhraseLibraryPage::FormShow() {
  firstList_ = true;
  CentrePage::FormShow();
  firstList_ = false;
}

// Level 0 with index 0 lists All, or WithGroup during FormShow; any other top-level node lists
// Ungrouped; a deeper node lists its own group. For example, node code "7" with children gives
// Group 7 with sub-groups.
ListQuery PhraseLibraryPage::NodeQuery(const SelectedNode& node) {
  PhraseListFilter filter;
  if (node.level == 0) {
    if (node.index == 0)
      filter.scope = firstList_ ? PhraseListFilter::Scope::WithGroup : PhraseListFilter::Scope::All;
    else
      filter.scope = PhraseListFilter::Scope::Ungrouped;
  } else {
    filter.scope = PhraseListFilter::Scope::Group;
    filter.group = node.code.toLongLong();
    filter.withSubGroups = node.hasChildren;
  }
  // Cleared here so every later query of the root uses the outer join.
  firstList_ = false;
  return PhraseList(filter);
}

std::unique_ptr<GroupDialog> PhraseLibraryPage::MakeGroupDialog(GroupDialogMode, std::int64_t code,
                                                                const QString& name) {
  // The mode is ignored because phrase groups are only ever added.
  return std::make_unique<PhraseGroupDialog>(Db(), code, name, this);
}

void PhraseLibraryPage::DeleteGroupRow(std::int64_t code) { DeletePhraseGroup(Db(), code); }

void PhraseLibraryPage::NewItem() {
  PhraseEditor editor(Db(), *this, PhraseEditor::Mode::New, this);
  ExecModal(editor);
  // The list is requeried whether or not anything was saved, so inserts made in the editor appear.
  Requery();
}

void PhraseLibraryPage::ModifyItem() {
  const std::string guid = CurrentKey();
  // An empty key means there is no current row.
  if (guid.empty()) return; // no phrase to change
  PhraseEditor editor(Db(), *this, PhraseEditor::Mode::Modify, this);
  ExecModal(editor);
  // The phrase the editor was opened on is current again, wherever it stepped.
  RefreshCursor(guid);
}

void PhraseLibraryPage::DeleteItems() {
  const std::string guid = CurrentKey();
  if (guid.empty()) return;
  if (!AskOkCancel(this, QStringLiteral("您真的要删除这条短语吗？"))) return;
  try {
    DeletePhrase(Db(), guid);
  } catch (const std::exception& e) {
    // On failure the list is not requeried and keeps showing the phrase.
    ShowBox(this, kTitleInfo, QStringLiteral("删除短语失败：") + Q(e.what()), BoxIcon::Critical);
    return;
  }
  Requery();
}

void PhraseLibraryPage::FindItems() {
  PhraseSearchDialog search(this);
  if (ExecModal(search) != QDialog::Accepted) return;
  // The search dialog's statement goes to the base page, which shows its result in place of the
  // node's list.
  ShowSearchResult(search.Statement);
}

void PhraseLibraryPage::SendItems() {
  // An empty list hands over an empty text.
  const int row = CurrentRow();
  // The text is the row's stored XXNR value; a negative row means there is no current row.
  QString text = row < 0 ? QString() : Q(Model()->Stored(row, "XXNR"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // When no composeText link is set, nothing is handed over.
  if (links_.composeText) links_.composeText(text);
}

} // namespace smevo::ui
