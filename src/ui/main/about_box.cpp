/*
 * Builds a frameless, always-on-top about dialog sized to its picture. The product name, version
 * and supplier web address sit on a transparent panel placed over the picture, and the dialog is
 * centred on its screen. Any mouse press accepts it.
 */
#include "ui/main/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/common/widgets.h"
#include "ui/main/product.h"

namespace smevo::ui {

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("Form_GY");
  setWindowTitle(QStringLiteral("关于"));

  EnsureResources();
  QPixmap picture(QStringLiteral(":/icons/about-picture.png"));
  auto* Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(picture);
  Image1->setFrameStyle(QFrame::Box | QFrame::Plain);
  Image1->setLineWidth(1);
  Image1->setStyleSheet(QStringLiteral("#Image1 { border: 1px solid #2a6fc0; }"));

  // The labels lie on the picture, below its header band.
  auto* Panel1 = new QWidget(Image1);
  Panel1->setObjectName("Panel1");
  Panel1->setAttribute(Qt::WA_TranslucentBackground);
  auto* Label1 = new QLabel(QStringLiteral("产品名称：") + QString::fromUtf8(kProductName), Panel1);
  Label1->setObjectName("Label1");
  QFont bold = Label1->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  Label1->setFont(bold);
  auto* Label2 = new QLabel(QStringLiteral("产品版本：") + QString::fromUtf8(kProductVersion), Panel1);
  Label2->setObjectName("Label2");
  auto* Label3 = new QLabel(QStringLiteral("公司网址：") + QString::fromUtf8(kSupplierUrl), Panel1);
  Label3->setObjectName("Label3");
  auto* labels = new QVBoxLayout(Panel1);
  labels->setContentsMargins(0, 0, 0, 0);
  labels->setSpacing(10);
  labels->addWidget(Label1);
  labels->addWidget(Label2);
  labels->addWidget(Label3);
  // The panel's place is fixed in picture pixels: 36 from the left, 92 down, 110 high and 60
  // narrower than the picture. For a 400-pixel-wide picture it spans x 36 to 376.
  Panel1->setGeometry(36, 92, picture.width() - 60, 110);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Image1);
  // Two extra pixels each way leave room for the 1-pixel border on each side of the picture.
  setFixedSize(picture.size() + QSize(2, 2));
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void AboutBox::mousePressEvent(QMouseEvent*) { accept(); }

} // namespace smevo::ui
