/*
 * Builds the shared button row of a list editor: the five buttons are created as children of the
 * editor. Previous, next, add and save run the caller's commands, and exit rejects the dialog.
 * They are laid out right-aligned with the caller's extra widgets between save and exit, in the
 * same order the Tab key follows.
 */
#include "ui/common/editor_row.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <utility>
#include <vector>

#include "ui/common/widgets.h"

namespace smevo::ui {

EditorRow MakeEditorRow(QDialog* editor, EditorCommands commands, std::initializer_list<QWidget*> extra) {
  EditorRow row;
  row.previous = MakeButton(editor, "Button_Prior", QStringLiteral("上一条(&P)"));
  row.previous->setToolTip(QStringLiteral("上一条记录"));
  row.next = MakeButton(editor, "Button_Next", QStringLiteral("下一条(&N)"));
  row.next->setToolTip(QStringLiteral("下一条记录"));
  row.add = MakeButton(editor, "Button_Add", QStringLiteral("新增(&A)"), "add");
  row.save = MakeButton(editor, "Button_Save", QStringLiteral("保存(&S)"), "save");
  row.exit = MakeButton(editor, "Button_TC", QStringLiteral("退出(&X)"), "cancel");

  // The editor is the context object, so each connection is dropped when the editor is destroyed;
  // the commands are moved out of the by-value parameter.
  QObject::connect(row.previous, &QPushButton::clicked, editor, std::move(commands.previous));
  QObject::connect(row.next, &QPushButton::clicked, editor, std::move(commands.next));
  QObject::connect(row.add, &QPushButton::clicked, editor, std::move(commands.add));
  QObject::connect(row.save, &QPushButton::clicked, editor, std::move(commands.save));
  // Exit needs no command: it rejects the dialog, so exec() returns QDialog::Rejected.
  QObject::connect(row.exit, &QPushButton::clicked, editor, &QDialog::reject);

  // This one vector is both the layout order and the tab chain; with two extra widgets it holds
  // seven entries: previous, next, add, save, extra1, extra2, exit.
  std::vector<QWidget*> order{row.previous, row.next, row.add, row.save};
  order.insert(order.end(), extra.begin(), extra.end());
  order.push_back(row.exit);
  // Created without a parent; it belongs to whatever layout the editor adds it to.
  row.layout = new QHBoxLayout;
  // The leading stretch takes all spare width, which pushes the buttons to the right edge.
  row.layout->addStretch(1);
  for (std::size_t i = 0; i < order.size(); ++i) {
    row.layout->addWidget(order[i]);
    // Tab follows the row, whenever the editor made its own buttons.
    if (i > 0) QWidget::setTabOrder(order[i - 1], order[i]);
  }
  return row;
}

} // namespace smevo::ui
