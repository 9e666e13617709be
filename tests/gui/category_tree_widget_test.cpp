#include <gtest/gtest.h>

#include <QTreeWidget>

#include "store/groups.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "ui/common/category_tree_widget.h"

namespace smevo {
namespace {

using ui::CategoryTreeKind;
using ui::CategoryTreeStyle;
using ui::CurrentNode;
using ui::FillCategoryTree;
using ui::StyleOf;
using ui::TickedCategoryCodes;
using ui::TickedCustomerTexts;

class CategoryTreeWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    db_ = OpenStore();
    // A(1) > B(2) > C(3); D(4) names a missing parent; E(5) second child of A.
    for (auto [name, parent] :
         std::initializer_list<std::pair<const char*, int>>{{"A", 0}, {"B", 1}, {"C", 2}, {"D", 9}, {"E", 1}})
      test::SeedGroup(*db_, name, parent);
    test::SeedCustomer(*db_, "张三", "13800000001", {2, 5}); // in two groups
    test::SeedCustomer(*db_, "李四", "13800000002");         // ungrouped
  }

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

TEST_F(CategoryTreeWidgetTest, CustomerCentreShowsRootsNestingAndOrphanAtTop) {
  QTreeWidget tree;
  FillCategoryTree(&tree, *db_, CategoryTreeKind::CustomerCentre);
  EXPECT_EQ(Outline(tree),
            (QStringList{"所有客户", "  A", "    B", "      C", "    E", "  D", "未分组客户"}));
  EXPECT_FALSE(tree.topLevelItem(0)->flags().testFlag(Qt::ItemIsUserCheckable));
  tree.setCurrentItem(tree.topLevelItem(0)->child(0)->child(0)); // B
  auto node = CurrentNode(&tree);
  EXPECT_EQ(node.level, 2);
  EXPECT_EQ(node.index, 0);
  EXPECT_TRUE(node.hasChildren);
  EXPECT_EQ(node.code, "2");
  EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
}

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

TEST_F(CategoryTreeWidgetTest, ComposeTreeShowsCustomersFirstUnderEachGroup) {
  QTreeWidget tree;
  FillCategoryTree(&tree, *db_, CategoryTreeKind::Compose);
  EXPECT_EQ(Outline(tree),
            (QStringList{"所有客户", "  A", "    B", "      13800000001 张三", "      C", "    E",
                         "      13800000001 张三", "  D", "未分组客户", "  13800000002 李四"}));
}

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

TEST_F(CategoryTreeWidgetTest, ComposeTicksCollectCustomerTexts) {
  QTreeWidget tree;
  FillCategoryTree(&tree, *db_, CategoryTreeKind::Compose);
  tree.topLevelItem(1)->setCheckState(0, Qt::Checked);                     // 未分组客户
  tree.topLevelItem(0)->child(0)->child(1)->setCheckState(0, Qt::Checked); // E
  EXPECT_EQ(TickedCustomerTexts(&tree), (QStringList{"13800000001 张三", "13800000002 李四"}));
}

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
