/*
 * Wraps a CustomerFilterBox in a dialog. The filters are filled on the first show, and "查询(&S)"
 * stores the filter in filter_ and closes with accept.
 */
#include "ui/customers/customer_search_dialog.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/dialogs.h"
#include "ui/common/widgets.h"
#include "ui/customers/customer_filter_box.h"

namespace smevo::ui {

CustomerSearchDialog::CustomerSearchDialog(QWidget* parent, Database& db) : QDialog(parent, kDialogFlags) {
  setObjectName("CustomerSearchDialog");
  setWindowTitle(QStringLiteral("查找客户资料"));
  filters_ = new CustomerFilterBox(this, db, CategoryTreeKind::CustomerSearch, QColor(226, 225, 216));
  Button_ChaXun = MakeButton(this, "Button_ChaXun", QStringLiteral("查询(&S)"), "search");
  Button_Exit = MakeButton(this, "Button_Exit", QStringLiteral("退出(&X)"), "cancel");
  connect(Button_ChaXun, &QPushButton::clicked, this, &CustomerSearchDialog::Search);
  connect(Button_Exit, &QPushButton::clicked, this, &QDialog::reject);
  QVBoxLayout* column = MakeDialogColumn(this);
  column->addWidget(filters_);
  column->addSpacing(12);
  column->addLayout(MakeButtonRow({Button_ChaXun, Button_Exit}));
}

void CustomerSearchDialog::showEvent(QShowEvent* event) {
  // Filling runs after the base show, so the window is already up when a failure box appears over
  // it.
  QDialog::showEvent(event);
  filters_->FillOnce(this);
}

void CustomerSearchDialog::Search() {
  // The filter is taken before accept, so it is the one in force when the dialog closes.
  filter_ = filters_->Filter();
  accept();
}

} // namespace smevo::ui
