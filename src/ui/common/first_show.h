// A window's first display, the one hook for it: the defaults, the first fill
// of its trees and lists, the first query. A window registers its FormShow in
// its constructor,
//
//   OnFirstShow(this, [this] { FormShow(); });
//
// and it runs once, when the window first comes on the screen through the
// program (a show that the window system sends, such as a restore from the
// task bar, does not count; a page shown inside a hidden main window waits
// for the main window), just before the window's own showEvent. List pages
// and centre pages get this through ListPage (override ListPage::FormShow).
#pragma once

#include <functional>

class QWidget;

namespace smevo::ui {

void OnFirstShow(QWidget* window, std::function<void()> formShow);

} // namespace smevo::ui
