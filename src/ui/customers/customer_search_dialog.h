// CustomerSearchDialog, "查找客户资料": the customer centre's search. It gives back a
// CustomerFilter (never statement text); the centre lists CustomerList of it.
#pragma once

#include <QDialog>

#include "store/customers.h"

class QPushButton;

namespace smevo::ui {

class CustomerFilterBox;

class CustomerSearchDialog : public QDialog {
  Q_OBJECT

public:
  CustomerSearchDialog(QWidget* parent, Database& db);

  // After "查询(&S)": the filter of the ticked boxes.
  const CustomerFilter& Filter() const { return filter_; }

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void Search();

private:
  CustomerFilter filter_;
  CustomerFilterBox* filters_;
  QPushButton* Button_ChaXun;
  QPushButton* Button_Exit;
};

} // namespace smevo::ui
