#include "ui/common/category_tree_widget.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <vector>

namespace smevo::ui {
namespace {

QIcon DrawFolder(const QColor& body, const QColor& tab) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(body.darker(140), 1.5));
  p.setBrush(tab);
  p.drawRoundedRect(QRectF(3, 6, 12, 6), 2, 2);
  p.setBrush(body);
  p.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
  return QIcon(pm);
}

QIcon DrawPerson() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c(0x2f, 0x7d, 0xc4);
  p.setPen(QPen(c.darker(130), 1.5));
  p.setBrush(c.lighter(130));
  p.drawEllipse(QRectF(11, 4, 10, 10));
  QPainterPath body;
  body.moveTo(6, 28);
  body.cubicTo(6, 17, 26, 17, 26, 28);
  body.closeSubpath();
  p.drawPath(body);
  return QIcon(pm);
}

QIcon PersonImage() {
  static const QIcon person = DrawPerson();
  return person;
}

QTreeWidgetItem* NewItem(const QString& text, int image, TreeNodeKind kind, bool checkable) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  // Customers share picture 29 with the groups of other trees; drawn as a
  // person here so that they stand apart from groups at a glance.
  item->setIcon(0, kind == TreeNodeKind::Customer ? PersonImage() : TreeImage(image));
  item->setData(0, kNodeKindRole, static_cast<int>(kind));
  if (checkable) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    // Set before the item joins the tree, so no parent recalculation runs.
    item->setCheckState(0, Qt::Unchecked);
  } else {
    item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  }
  return item;
}

void Walk(const QTreeWidgetItem* item, const std::function<void(const QTreeWidgetItem*)>& visit) {
  visit(item);
  for (int i = 0; i < item->childCount(); ++i)
    Walk(item->child(i), visit);
}

void WalkTree(const QTreeWidget* tree, const std::function<void(const QTreeWidgetItem*)>& visit) {
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    Walk(tree->topLevelItem(i), visit);
}

} // namespace

CategoryTreeStyle StyleOf(CategoryTreeKind kind) {
  CategoryTreeStyle s;
  switch (kind) {
  case CategoryTreeKind::CustomerCentre:
    s.allRootText = "所有客户";
    s.noGroupRootText = "未分组客户";
    s.failurePrefix = "打开客户资料失败：";
    break;
  case CategoryTreeKind::PhraseLibrary:
    s.table = CategoryTable::PhraseGroups;
    s.allRootText = "所有短语";
    s.noGroupRootText = "未分组短语";
    s.failurePrefix = "打开短语表失败：";
    break;
  case CategoryTreeKind::CustomerEditor:
  case CategoryTreeKind::CustomerSearch:
  case CategoryTreeKind::CustomerPicker:
    s.checkBoxes = true;
    s.failurePrefix = "打开客户资料失败：";
    break;
  case CategoryTreeKind::PhraseEditor:
    s.table = CategoryTable::PhraseGroups;
    s.failurePrefix = "打开短语栏目失败：";
    break;
  case CategoryTreeKind::PhrasePicker:
    s.table = CategoryTable::PhraseGroups;
    s.checkBoxes = true;
    s.failurePrefix = "打开短语失败：";
    break;
  case CategoryTreeKind::Compose:
    s.withCustomers = true;
    s.checkBoxes = true;
    s.groupImage = kTreeImageComposeGroup;
    s.allRootText = "所有客户";
    s.noGroupRootText = "未分组客户";
    s.failurePrefix = "打开客户资料失败：";
    break;
  }
  return s;
}

QIcon TreeImage(int index) {
  static const QIcon root = DrawFolder(QColor(0xf2, 0xb1, 0x34), QColor(0xf7, 0xd0, 0x7a));
  static const QIcon group = DrawFolder(QColor(0x6b, 0xa8, 0xe5), QColor(0xa9, 0xcd, 0xf2));
  switch (index) {
  case kTreeImageRoot: return root;
  case kTreeImageGroup: return group;
  default: return PersonImage();
  }
}

void FillCategoryTree(QTreeWidget* tree, const CategoryForest& forest, const CategoryTreeStyle& style) {
  const bool check = style.checkBoxes;
  const bool customers = style.withCustomers;
  tree->setUpdatesEnabled(false);
  tree->clear();
  QTreeWidgetItem* allRoot = nullptr;
  if (style.allRootText)
    allRoot = NewItem(QString::fromUtf8(style.allRootText), kTreeImageRoot, TreeNodeKind::Root, check);

  // Children are collected per item and attached in one call each, bottom up,
  // so check-state bookkeeping never runs once per child.
  std::vector<QTreeWidgetItem*> items(forest.nodes.size(), nullptr);
  std::vector<QList<QTreeWidgetItem*>> kids(forest.nodes.size());
  QList<QTreeWidgetItem*> top;
  for (std::size_t i = 0; i < forest.nodes.size(); ++i) {
    const CategoryNode& n = forest.nodes[i];
    QTreeWidgetItem* item =
        NewItem(QString::fromStdString(n.name), style.groupImage, TreeNodeKind::Group, check);
    item->setData(0, kCodeRole, QString::number(n.code));
    items[i] = item;
    if (customers)
      for (int c : n.customers)
        kids[i].append(
            NewItem(QString::fromStdString(forest.customers[static_cast<std::size_t>(c)].DisplayText()),
                    kTreeImageCustomer, TreeNodeKind::Customer, check));
    if (n.parent < 0)
      top.append(item);
    else
      kids[static_cast<std::size_t>(n.parent)].append(item);
  }
  for (std::size_t i = items.size(); i-- > 0;)
    if (!kids[i].isEmpty()) items[i]->addChildren(kids[i]);

  if (allRoot) {
    allRoot->addChildren(top);
    tree->addTopLevelItem(allRoot);
  } else {
    tree->addTopLevelItems(top);
  }
  if (style.noGroupRootText) {
    QTreeWidgetItem* noGroup =
        NewItem(QString::fromUtf8(style.noGroupRootText), kTreeImageRoot, TreeNodeKind::Root, check);
    if (customers) {
      QList<QTreeWidgetItem*> ungrouped;
      for (int c : forest.ungrouped)
        ungrouped.append(
            NewItem(QString::fromStdString(forest.customers[static_cast<std::size_t>(c)].DisplayText()),
                    kTreeImageCustomer, TreeNodeKind::Customer, check));
      noGroup->addChildren(ungrouped);
    }
    tree->addTopLevelItem(noGroup);
  }
  tree->setUpdatesEnabled(true);
  ExpandAll(tree);
}

void FillCategoryTree(QTreeWidget* tree, Database& db, CategoryTreeKind kind) {
  CategoryTreeStyle style = StyleOf(kind);
  CategoryForest forest = LoadCategoryForest(db, style.table, style.withCustomers);
  FillCategoryTree(tree, forest, style);
}

QTreeWidgetItem* AddGroupNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& name,
                              std::int64_t code) {
  bool check = false;
  if (parent)
    check = parent->flags().testFlag(Qt::ItemIsUserCheckable);
  else if (tree->topLevelItemCount() > 0)
    check = tree->topLevelItem(0)->flags().testFlag(Qt::ItemIsUserCheckable);
  QTreeWidgetItem* item = NewItem(name, kTreeImageGroup, TreeNodeKind::Group, check);
  item->setData(0, kCodeRole, QString::number(code));
  if (parent)
    parent->addChild(item);
  else
    tree->addTopLevelItem(item);
  ExpandAll(tree);
  return item;
}

void ExpandAll(QTreeWidget* tree) { tree->expandAll(); }
void CollapseAll(QTreeWidget* tree) { tree->collapseAll(); }

QString TickedCategoryCodes(const QTreeWidget* tree) {
  QStringList codes;
  WalkTree(tree, [&](const QTreeWidgetItem* item) {
    if (item->checkState(0) != Qt::Checked) return;
    QVariant code = item->data(0, kCodeRole);
    if (code.isValid() && !code.toString().isEmpty()) codes.append(code.toString());
  });
  return codes.join(u',');
}

QStringList TickedCustomerTexts(const QTreeWidget* tree) {
  QStringList texts;
  WalkTree(tree, [&](const QTreeWidgetItem* item) {
    if (item->checkState(0) == Qt::Checked &&
        item->data(0, kNodeKindRole).toInt() == static_cast<int>(TreeNodeKind::Customer))
      texts.append(item->text(0));
  });
  return texts;
}

SelectedNode CurrentNode(const QTreeWidget* tree) {
  SelectedNode s;
  const QTreeWidgetItem* item = tree->currentItem();
  if (!item) return s;
  s.valid = true;
  for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
    ++s.level;
  s.index = item->parent() ? item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item))
                           : tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
  s.hasChildren = item->childCount() > 0;
  s.code = item->data(0, kCodeRole).toString();
  s.kind = static_cast<TreeNodeKind>(item->data(0, kNodeKindRole).toInt());
  return s;
}

} // namespace smevo::ui
