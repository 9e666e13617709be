// What every group tree shares, whatever shows it: the eight windows that
// show one (CategoryTreeKind) and how each looks (roots, pictures, check
// boxes, the failure prefix), the item roles, the pictures, and the box a
// failed fill shows. The store hands over the forest (store/category_tree.h).
//
// Two ways to show a tree, one example each:
//  - category_tree_widget.h: a QTreeWidget, one item per node. Every tree of
//    groups only (the centres, the editors, the search, the pickers): a few
//    thousand nodes at most, and the tests reach its items directly. Copy
//    PhrasePicker (ui/phrases/phrase_picker.cpp).
//  - category_tree_model.h: CategoryTreeModel under a QTreeView, a few dozen
//    bytes per node and texts made only for rows on screen. A tree with the
//    customers under their groups (the compose page: 100 000 rows). Copy
//    ComposePage::FillTree (ui/compose/compose_page.cpp).
#pragma once

#include <QIcon>
#include <QString>
#include <exception>

#include "store/category_tree.h"

class QWidget;

namespace smevo::ui {

// Item data roles.
inline constexpr int kCodeRole =
    Qt::UserRole + 1; // group code as decimal text (the packet); absent elsewhere
inline constexpr int kNodeKindRole = Qt::UserRole + 2;

enum class TreeNodeKind { Root = 0, Group = 1, Customer = 2 };

// The eight windows that show a group tree, and what each shows.
enum class CategoryTreeKind {
  CustomerCentre, // CustomerCentrePage  TreeView_KH
  PhraseLibrary,  // PhraseLibraryPage   TreeView_LM
  CustomerEditor, // CustomerEditor CheckTree_KH
  CustomerSearch, // CustomerSearchDialog  CheckTree_KH
  CustomerPicker, // CustomerPicker  CheckTree_KH
  PhraseEditor,   // PhraseEditor TreeView_DY
  PhrasePicker,   // PhrasePicker  CheckTree_KH
  Compose,        // ComposePage  CheckTree_KH (CategoryTreeModel)
};

// Indexes into the main window's shared image list.
inline constexpr int kTreeImageRoot = 20;
inline constexpr int kTreeImageGroup = 29;
inline constexpr int kTreeImageComposeGroup = 20;
inline constexpr int kTreeImageCustomer = 29;

struct CategoryTreeStyle {
  CategoryTable table = CategoryTable::CustomerGroups;
  bool withCustomers = false; // compose window: customers under their groups
  bool checkBoxes = false;    // three-state cascading check boxes
  int groupImage = kTreeImageGroup;
  const char* allRootText = nullptr;     // first root ("所有客户"/"所有短语"); nullptr: no root nodes
  const char* noGroupRootText = nullptr; // second root ("未分组客户"/"未分组短语")
  const char* failurePrefix = "";        // message-box prefix when the fill fails
};

CategoryTreeStyle StyleOf(CategoryTreeKind kind);

// The shared tree pictures by index (20: roots and compose groups, 29: groups
// and customers).
QIcon TreeImage(int index);
// The picture of a customer node (drawn apart from the groups).
QIcon CustomerImage();

// The box of a failed fill over `owner`: the kind's failure prefix, the
// error's type name and message, titled "提示信息...", error icon. The
// windows call FillTreeOrShowFailure (in the widget and model headers),
// which shows it.
void ShowTreeFailure(QWidget* owner, CategoryTreeKind kind, const std::exception& e);

} // namespace smevo::ui
