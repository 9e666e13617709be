/*
 * Turns each CategoryTreeKind into its CategoryTreeStyle, draws the tree pictures, and shows the
 * failure box of a tree fill. StyleOf starts from the struct's defaults and sets only what differs
 * for each kind. TreeImage and CustomerImage keep their icons in function-local statics, so each
 * picture is drawn only once.
 */
#include "ui/common/category_tree_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/common/dialogs.h"

namespace smevo::ui {
namespace {

// Draws on a transparent 32×32 pixmap. The tab is painted first so the body overlaps its lower
// half, and both are outlined in a darker shade of the body colour.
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

// Draws a circle for the head and a closed cubic curve for the shoulders.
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

} // namespace

// Fields a kind does not set keep their defaults: customer groups, no customers, no check boxes,
// no roots.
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
  // The statics are built on the first call, after a QGuiApplication exists, which QPixmap needs.
  static const QIcon root = DrawFolder(QColor(0xf2, 0xb1, 0x34), QColor(0xf7, 0xd0, 0x7a));
  static const QIcon group = DrawFolder(QColor(0x6b, 0xa8, 0xe5), QColor(0xa9, 0xcd, 0xf2));
  switch (index) {
  case kTreeImageRoot: return root;
  case kTreeImageGroup: return group;
  // Any index other than the root or group picture gives the person picture.
  default: return CustomerImage();
  }
}

QIcon CustomerImage() {
  static const QIcon person = DrawPerson();
  return person;
}

void ShowTreeFailure(QWidget* owner, CategoryTreeKind kind, const std::exception& e) {
  // The prefix is UTF-8 text from StyleOf, shown before the exception's message.
  ShowFailure(owner, QString::fromUtf8(StyleOf(kind).failurePrefix), e, kTitleInfo, BoxIcon::Critical);
}

} // namespace smevo::ui
