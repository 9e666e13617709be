/*
 * Tests filling the customer and phrase category trees into a QTreeWidget and into
 * CategoryTreeModel. It covers roots, nesting, orphans, the tick cascade, collecting ticked codes
 * and customers, bulk commands, refills and failed fills. The fixture seeds five groups, one of
 * them with a parent that does not exist, plus one customer in two groups and one ungrouped
 * customer. Outline and ModelOutline render a tree as indented lines in preorder, so a tree's
 * shape compares as a plain string list. Model tests address nodes by row paths.
 */
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "store/groups.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "ui/common/category_tree_model.h"
#include "ui/common/category_tree_widget.h"
#include "ui/common/dialogs.h"

namespace smevo {
namespace {

using ui::CategoryTreeKind;
using ui::CategoryTreeModel;
using ui::CategoryTreeStyle;
using ui::CurrentNode;
using ui::FillCategoryTree;
using ui::StyleOf;
using ui::TickedCategoryCodes;
using ui::TickedCustomerTexts;

// home_ is declared before db_, so the store is destroyed before the temporary home goes away.
class CategoryTreeWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Groups get codes 1 to 5 in seeding order. Those codes are the parent numbers used here and
    // the codes expected from TickedCategoryCodes.
    db_ = OpenStore();
    // A(1) > B(2) > C(3); D(4) names a missing parent; E(5) second child of A.
    for (auto [name, parent] :
         std::initializer_list<std::pair<const char*, int>>{{"A", 0}, {"B", 1}, {"C", 2}, {"D", 9}, {"E", 1}})
      test::SeedGroup(*db_, name, parent);
    // This customer belongs to B (2) and E (5), so it appears under both groups.
    test::SeedCustomer(*db_, "张三", "13800000001", {2, 5}); // in two groups
    test::SeedCustomer(*db_, "李四", "13800000002");         // ungrouped
  }

  // Preorder walk, indenting two spaces per depth. Example: C under B under A becomes "    C".
  static QStringList Outline(const QTreeWidget& tree) {
    QStringList lines;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      lines << QString(depth * 2, ' ') + item->text(0);
      for (int i = 0; i < item->childCount(); ++i)
        walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
      walk(tree.topLevelItem(i), 0);
    return lines;
  }

  test::TempHome home_;
  std::unique_ptr<Database> db_;
};

// D's parent does not exist, so D is shown directly under the all-customers root, after A's
// subtree. Ungrouped customers get a second root.
TEST_F(CategoryTreeWidgetTest, CustomerCentreShowsRootsNestingAndOrphanAtTop) {
  QTreeWidget tree;
  FillCategoryTree(&tree, *db_, CategoryTreeKind::CustomerCentre);
  EXPECT_EQ(Outline(tree),
            (QStringList{"所有客户", "  A", "    B", "      C", "    E", "  D", "未分组客户"}));
  // The roots of this kind have no check box.
  EXPECT_FALSE(tree.topLevelItem(0)->flags().testFlag(Qt::ItemIsUserCheckable));
  tree.setCurrentItem(tree.topLevelItem(0)->child(0)->child(0)); // B
  // For B, level counts from the root (root 0, A 1, B 2), and index is B's position among A's
  // children.
  auto node = CurrentNode(&tree);
  EXPECT_EQ(node.level, 2);
  EXPECT_EQ(node.index, 0);
  EXPECT_TRUE(node.hasChildren);
  EXPECT_EQ(node.code, "2");
  EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
}

// Editor kinds show the groups without roots. Once the groups are gone, the search tree is empty
// while the centre tree still shows both roots.
TEST_F(CategoryTreeWidgetTest, EditorTreeHasNoRootsAndEmptyStoreIsEmpty) {
  QTreeWidget tree;
  FillCategoryTree(&tree, *db_, CategoryTreeKind::CustomerEditor);
  EXPECT_EQ(Outline(tree), (QStringList{"A", "  B", "    C", "  E", "D"}));
  for (const CustomerGroupRow& g : CustomerGroups(*db_))
    DeleteCustomerGroup(*db_, g.LBDM);
  FillCategoryTree(&tree, *db_, CategoryTreeKind::CustomerSearch);
  EXPECT_EQ(tree.topLevelItemCount(), 0);
  FillCategoryTree(&tree, *db_, CategoryTreeKind::CustomerCentre);
  EXPECT_EQ(Outline(tree), (QStringList{"所有客户", "未分组客户"}));
}

// Under each group, its customers come before its subgroups, each shown as number then name.
TEST_F(CategoryTreeWidgetTest, ComposeTreeShowsCustomersFirstUnderEachGroup) {
  QTreeWidget tree;
  FillCategoryTree(&tree, *db_, CategoryTreeKind::Compose);
  EXPECT_EQ(Outline(tree),
            (QStringList{"所有客户", "  A", "    B", "      13800000001 张三", "      C", "    E",
                         "      13800000001 张三", "  D", "未分组客户", "  13800000002 李四"}));
}

// Only fully ticked groups count. A partly ticked A is dropped, leaving "2,3". When C is unticked,
// B has no ticked child left and clears too.
TEST_F(CategoryTreeWidgetTest, TickingCascadesAndOnlyFullyTickedCodesCount) {
  QTreeWidget tree;
  FillCategoryTree(&tree, *db_, CategoryTreeKind::CustomerPicker);
  QTreeWidgetItem* a = tree.topLevelItem(0);
  EXPECT_EQ(TickedCategoryCodes(&tree), "");
  a->setCheckState(0, Qt::Checked);
  EXPECT_EQ(TickedCategoryCodes(&tree), "1,2,3,5");
  a->child(1)->setCheckState(0, Qt::Unchecked); // E
  EXPECT_EQ(a->checkState(0), Qt::PartiallyChecked);
  EXPECT_EQ(TickedCategoryCodes(&tree), "2,3");
  a->child(0)->child(0)->setCheckState(0, Qt::Unchecked); // C: B loses its only child
  EXPECT_EQ(a->child(0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(TickedCategoryCodes(&tree), "");
  tree.topLevelItem(1)->setCheckState(0, Qt::Checked); // D
  EXPECT_EQ(TickedCategoryCodes(&tree), "4");
}

// Texts come back in tree order, not in the order of ticking.
TEST_F(CategoryTreeWidgetTest, ComposeTicksCollectCustomerTexts) {
  QTreeWidget tree;
  FillCategoryTree(&tree, *db_, CategoryTreeKind::Compose);
  tree.topLevelItem(1)->setCheckState(0, Qt::Checked);                     // 未分组客户
  tree.topLevelItem(0)->child(0)->child(1)->setCheckState(0, Qt::Checked); // E
  EXPECT_EQ(TickedCustomerTexts(&tree), (QStringList{"13800000001 张三", "13800000002 李四"}));
}

// The compose tree as a model: the same outline as the QTreeWidget fill, and
// the same cascading boxes, kept by the model itself.
class CategoryTreeModelTest : public CategoryTreeWidgetTest {
protected:
  // Every model test starts from a compose fill, which includes customers.
  void SetUp() override {
    CategoryTreeWidgetTest::SetUp();
    ui::FillCategoryModel(&model_, *db_, CategoryTreeKind::Compose);
  }
  // Walks a row path down from the invisible root. For example, {0, 0, 0} is root, then A, then B.
  QModelIndex At(std::initializer_list<int> rows) const {
    QModelIndex index;
    for (int row : rows)
      index = model_.index(row, 0, index);
    return index;
  }
  // Reads the model's own stored state for the node.
  Qt::CheckState State(std::initializer_list<int> rows) const { return model_.CheckState(At(rows)); }
  // Ticks through setData with CheckStateRole, as a view would.
  void Tick(std::initializer_list<int> rows, Qt::CheckState state) {
    model_.setData(At(rows), state, Qt::CheckStateRole);
  }
  // Same line format as Outline, so the widget and the model outlines compare directly.
  QStringList ModelOutline() const {
    QStringList lines;
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
      for (int i = 0; i < model_.rowCount(parent); ++i) {
        QModelIndex index = model_.index(i, 0, parent);
        lines << QString(depth * 2, ' ') + index.data().toString();
        walk(index, depth + 1);
      }
    };
    walk(QModelIndex(), 0);
    return lines;
  }
  // What the menu imports take: the leading parts of the childless nodes.
  QStringList Leaves(bool tickedOnly) const {
    // Collects childless nodes in ForEachNode's order, optionally only the fully ticked ones.
    QStringList out;
    model_.ForEachNode([&](const CategoryTreeModel::NodeView& n) {
      if (!n.hasChildren && (!tickedOnly || n.state == Qt::Checked))
        out << QString::fromUtf8(n.leadingPart.data(), static_cast<qsizetype>(n.leadingPart.size()));
    });
    return out;
  }

  CategoryTreeModel model_;
};

TEST_F(CategoryTreeModelTest, ShowsTheSameTreeAsTheWidgetFill) {
  QTreeWidget tree;
  FillCategoryTree(&tree, *db_, CategoryTreeKind::Compose);
  EXPECT_EQ(ModelOutline(), Outline(tree));
  const QModelIndex b = At({0, 0, 0});
  // Groups carry their code; customer rows carry no code value.
  EXPECT_EQ(b.data(ui::kCodeRole).toString(), "2");
  EXPECT_EQ(b.data(ui::kNodeKindRole).toInt(), static_cast<int>(ui::TreeNodeKind::Group));
  EXPECT_EQ(At({0, 0, 0, 0}).data(ui::kNodeKindRole).toInt(), static_cast<int>(ui::TreeNodeKind::Customer));
  EXPECT_FALSE(At({0, 0, 0, 0}).data(ui::kCodeRole).isValid());
  EXPECT_TRUE(model_.flags(b).testFlag(Qt::ItemIsUserCheckable));
  // A customer's parent is the group it sits under.
  EXPECT_EQ(model_.parent(At({0, 0, 0, 0})), b);
  // Childless nodes in display order: the empty group C and D yield nothing
  // before a blank (they have none); the customers their numbers.
  EXPECT_EQ(Leaves(false), (QStringList{"13800000001", "", "13800000001", "", "13800000002"}));
  // Nothing is ticked after a fill.
  EXPECT_TRUE(Leaves(true).isEmpty());
}

TEST_F(CategoryTreeModelTest, TickingCascadesDownAndParentsFollowTheirChildren) {
  // 所有客户 > A > {B > {张三, C}, E > {张三}}, D; 未分组客户 > 李四
  Tick({0, 0}, Qt::Checked); // A
  // Ticking A ticks every node below it, the customers included.
  for (auto rows :
       {std::initializer_list<int>{0, 0}, {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1}, {0, 0, 1, 0}})
    EXPECT_EQ(State(rows), Qt::Checked);
  EXPECT_EQ(State({0}), Qt::PartiallyChecked); // D is not ticked
  // The ticked leaves are the customer under B, the empty group C and the customer under E.
  EXPECT_EQ(Leaves(true), (QStringList{"13800000001", "", "13800000001"}));

  Tick({0, 0, 1, 0}, Qt::Unchecked); // 张三 under E: E loses its only child
  // Unticking E's only child clears E, and A becomes partly ticked.
  EXPECT_EQ(State({0, 0, 1}), Qt::Unchecked);
  EXPECT_EQ(State({0, 0}), Qt::PartiallyChecked);
  // Partial state is refused as an input, so neither A nor its children change.
  Tick({0, 0}, Qt::PartiallyChecked); // a parent cannot be set partly ticked
  EXPECT_EQ(State({0, 0}), Qt::PartiallyChecked);
  EXPECT_EQ(State({0, 0, 0}), Qt::Checked);

  Tick({0, 1}, Qt::Checked); // D
  Tick({0, 0, 1, 0}, Qt::Checked);
  // Once all of the root's children are ticked, the root itself becomes ticked.
  EXPECT_EQ(State({0}), Qt::Checked);
  // Unticking the root clears every node beneath it.
  Tick({0}, Qt::Unchecked);
  for (auto rows : {std::initializer_list<int>{0}, {0, 0}, {0, 0, 0, 1}, {0, 1}})
    EXPECT_EQ(State(rows), Qt::Unchecked);
}

TEST_F(CategoryTreeModelTest, BulkCommandsSetEveryNodeAndInvertTheLeaves) {
  int changes = 0;
  // ChecksChanged is counted to show that a bulk command signals once, not once per node.
  QObject::connect(&model_, &CategoryTreeModel::ChecksChanged, [&] { ++changes; });
  model_.SetAllChecks(Qt::Checked);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(State({0}), Qt::Checked);
  EXPECT_EQ(State({1, 0}), Qt::Checked);
  // Inversion flips only the leaves; each parent then follows its children.
  model_.InvertLeafChecks(); // everything ticked: every leaf and so every node clears
  model_.ForEachNode([](const CategoryTreeModel::NodeView& n) { EXPECT_EQ(n.state, Qt::Unchecked); });

  // With only this customer ticked, inverting ticks every other leaf. The whole first root becomes
  // ticked, and the second root clears.
  Tick({1, 0}, Qt::Checked); // 李四
  model_.InvertLeafChecks();
  EXPECT_EQ(State({1, 0}), Qt::Unchecked);
  EXPECT_EQ(State({1}), Qt::Unchecked);
  EXPECT_EQ(State({0, 0, 0, 1}), Qt::Checked); // the empty group C is a leaf
  EXPECT_EQ(State({0}), Qt::Checked);
  Tick({0, 0, 0, 1}, Qt::Unchecked);
  model_.InvertLeafChecks();
  // B now has one cleared child and one ticked child, so it is partly ticked.
  EXPECT_EQ(State({0, 0, 0}), Qt::PartiallyChecked); // 张三 cleared, C ticked
  EXPECT_EQ(State({0}), Qt::PartiallyChecked);
  model_.SetAllChecks(Qt::Unchecked);
  EXPECT_TRUE(Leaves(true).isEmpty());
}

TEST_F(CategoryTreeModelTest, ASecondFillKeepsTheTicksAndTicksWhatIsNewUnderATickedGroup) {
  // The compose page shows the groups first and adds the customers after.
  ui::FillCategoryModel(&model_, *db_, CategoryTreeKind::Compose, false);
  EXPECT_EQ(model_.rowCount(At({0, 0, 0})), 1); // B holds C only
  Tick({0, 0, 0}, Qt::Checked);                 // B
  // The ungrouped root is ticked while still empty, so the customer added later arrives ticked.
  Tick({1}, Qt::Checked);                       // 未分组客户, empty so far
  ui::FillCategoryModel(&model_, *db_, CategoryTreeKind::Compose, true);
  EXPECT_EQ(model_.rowCount(At({0, 0, 0})), 2);
  EXPECT_EQ(State({0, 0, 0, 0}), Qt::Checked);   // 张三 under B
  // E was never ticked, so its newly added customer stays unticked.
  EXPECT_EQ(State({0, 0, 1, 0}), Qt::Unchecked); // 张三 under E
  EXPECT_EQ(State({1, 0}), Qt::Checked);         // 李四
  // A has a ticked B and an unticked E, so it is partly ticked.
  EXPECT_EQ(State({0, 0}), Qt::PartiallyChecked);
  EXPECT_EQ(Leaves(true), (QStringList{"13800000001", "", "13800000002"}));
}

TEST_F(CategoryTreeWidgetTest, AFailedFillShowsTheKindsBoxAndKeepsWhatWasShown) {
  // Records each message box instead of showing it.
  ui::ScriptedDialogs dialogs;
  QTreeWidget tree;
  ASSERT_TRUE(ui::FillTreeOrShowFailure(&tree, *db_, CategoryTreeKind::CustomerEditor, nullptr));
  const QStringList filled = Outline(tree);
  ui::CategoryTreeModel model;
  // Both first fills succeed and show no box. Their results are kept to check that failed fills
  // leave them alone.
  ASSERT_TRUE(ui::FillTreeOrShowFailure(&model, db_.get(), CategoryTreeKind::Compose, false, nullptr));
  const int nodes = model.NodeCount();
  EXPECT_TRUE(dialogs.Boxes().empty());

  // Dropping the two tables makes every later fill fail with a database error.
  db_->Execute("DROP TABLE LBGL");
  db_->Execute("DROP TABLE DYLM");
  struct Case {
    CategoryTreeKind kind;
    const char* prefix;
  };
  for (const Case& c : {Case{CategoryTreeKind::CustomerEditor, "打开客户资料失败：DatabaseError"},
                        Case{CategoryTreeKind::PhraseEditor, "打开短语栏目失败：DatabaseError"},
                        Case{CategoryTreeKind::PhrasePicker, "打开短语失败：DatabaseError"},
                        Case{CategoryTreeKind::PhraseLibrary, "打开短语表失败：DatabaseError"}}) {
    SCOPED_TRACE(c.prefix);
    EXPECT_FALSE(ui::FillTreeOrShowFailure(&tree, *db_, c.kind, nullptr));
    const auto box = dialogs.LastBox();
    EXPECT_TRUE(box.text.startsWith(QString::fromUtf8(c.prefix))) << box.text.toStdString();
    EXPECT_EQ(box.title, "提示信息...");
    EXPECT_EQ(box.icon, ui::BoxIcon::Critical);
    // A failed fill leaves the widget exactly as the earlier good fill left it.
    EXPECT_EQ(Outline(tree), filled);
  }
  // The model's fill, also without a connection.
  EXPECT_FALSE(ui::FillTreeOrShowFailure(&model, db_.get(), CategoryTreeKind::Compose, true, nullptr));
  EXPECT_TRUE(dialogs.LastBox().text.startsWith("打开客户资料失败：DatabaseError"));
  // A null connection fails the same way as a missing table, with the same box.
  EXPECT_FALSE(ui::FillTreeOrShowFailure(&model, nullptr, CategoryTreeKind::Compose, true, nullptr));
  EXPECT_TRUE(dialogs.LastBox().text.startsWith("打开客户资料失败：DatabaseError"));
  EXPECT_EQ(model.NodeCount(), nodes);
  // Six boxes in all: four widget kinds plus the two model fills.
  EXPECT_EQ(dialogs.Boxes().size(), 6u);
}

// Compose and the phrase library have a root text. The five kinds in the loop have no all-root, no
// customers, and share one group image.
TEST(CategoryTreeStyleTest, VariantsDescribeTheirTrees) {
  const CategoryTreeStyle compose = StyleOf(CategoryTreeKind::Compose);
  EXPECT_TRUE(compose.withCustomers);
  EXPECT_TRUE(compose.checkBoxes);
  EXPECT_EQ(compose.groupImage, 20);
  EXPECT_STREQ(compose.allRootText, "所有客户");
  EXPECT_STREQ(compose.noGroupRootText, "未分组客户");
  const CategoryTreeStyle library = StyleOf(CategoryTreeKind::PhraseLibrary);
  EXPECT_EQ(library.table, CategoryTable::PhraseGroups);
  EXPECT_FALSE(library.checkBoxes);
  EXPECT_STREQ(library.allRootText, "所有短语");
  EXPECT_STREQ(library.failurePrefix, "打开短语表失败：");
  for (CategoryTreeKind kind :
       {CategoryTreeKind::CustomerEditor, CategoryTreeKind::CustomerSearch, CategoryTreeKind::CustomerPicker,
        CategoryTreeKind::PhraseEditor, CategoryTreeKind::PhrasePicker}) {
    EXPECT_EQ(StyleOf(kind).allRootText, nullptr);
    EXPECT_EQ(StyleOf(kind).groupImage, 29);
    EXPECT_FALSE(StyleOf(kind).withCustomers);
  }
}

} // namespace
} // namespace smevo
