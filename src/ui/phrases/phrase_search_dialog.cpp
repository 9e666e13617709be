/*
 * Builds the phrase library's search dialog, whose only filter is a content field switched on by a
 * check box. Search turns that state into a PhraseList query limited to phrases with an existing
 * group, stores it in Statement and accepts; Exit rejects, so Statement is set only on an accepted
 * dialog.
 */
#include "ui/phrases/phrase_search_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/utils.h"
#include "store/phrases.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"

namespace smevo::ui {
namespace {

// White field background while the content filter is ticked; ContentFilterTicked swaps it with
// kFieldOffStyle.
const QString kFieldOnStyle = QStringLiteral("QLineEdit { background-color: white; }");
// A light grey (RGB 226, 225, 216) while the box is cleared.
const QString kFieldOffStyle = QStringLiteral("QLineEdit { background-color: rgb(226, 225, 216); }");

} // namespace

PhraseSearchDialog::PhraseSearchDialog(QWidget* parent) : QDialog(parent, kDialogFlags) {
  setObjectName("Form_CZDY");
  setWindowTitle(QStringLiteral("查找短语"));
  setWindowIcon(Picture("search"));

  CheckBox_SJH = new QCheckBox(QStringLiteral("短语内容："), this);
  CheckBox_SJH->setObjectName("CheckBox_SJH");
  Edit_SJH = new QLineEdit(this);
  Edit_SJH->setObjectName("Edit_SJH");
  // The field takes at most 11 characters and has input methods turned off.
  Edit_SJH->setMaxLength(11);
  Edit_SJH->setAttribute(Qt::WA_InputMethodEnabled, false);
  Edit_SJH->setEnabled(false);
  Edit_SJH->setStyleSheet(kFieldOffStyle);
  Button_ChaXun = MakeButton(this, "Button_ChaXun", QStringLiteral("查询(&S)"), "search");
  Button_Exit = MakeButton(this, "Button_Exit", QStringLiteral("退出(&X)"), "cancel");

  QVBoxLayout* column = MakeDialogColumn(this);
  auto* row = new QHBoxLayout;
  row->addWidget(CheckBox_SJH);
  row->addWidget(Edit_SJH, 1);
  Edit_SJH->setMinimumWidth(200);
  column->addLayout(row);
  column->addSpacing(8);
  column->addLayout(MakeButtonRow({Button_ChaXun, Button_Exit}));

  connect(CheckBox_SJH, &QCheckBox::clicked, this, &PhraseSearchDialog::ContentFilterTicked);
  connect(Button_ChaXun, &QPushButton::clicked, this, &PhraseSearchDialog::Search);
  connect(Button_Exit, &QPushButton::clicked, this, &QDialog::reject);
}

// The field is emptied on both ticking and clearing, so no earlier fragment survives a toggle.
void PhraseSearchDialog::ContentFilterTicked() {
  const bool on = CheckBox_SJH->isChecked();
  Edit_SJH->setEnabled(on);
  Edit_SJH->setStyleSheet(on ? kFieldOnStyle : kFieldOffStyle);
  Edit_SJH->clear();
  if (on) Edit_SJH->setFocus();
}

void PhraseSearchDialog::Search() {
  PhraseListFilter filter;
  filter.scope = PhraseListFilter::Scope::WithGroup;
  // The typed text is bound as a literal fragment: quotes, '%' and '_' find
  // themselves.
  if (CheckBox_SJH->isChecked()) filter.contentContains = std::string(TrimBlanks(U8(Edit_SJH->text())));
  Statement = PhraseList(filter);
  accept();
}

} // namespace smevo::ui
