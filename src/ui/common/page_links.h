// What a page hands to another page or asks of the program. Pages never
// reach each other or the main window directly: each is made with the
// connection and these callbacks, which ui/main/pages.cpp wires once (the
// compose page behind the hand-overs, the pickers behind the compose page's
// import buttons, the main window's bridge behind the settings page). Every
// callback may be empty; a page then leaves that command without effect.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "importing/number_import.h"

class QWidget;

namespace smevo {
class PollingWorker;
}

namespace smevo::ui {

// Members have default initializers, so that a caller names only the links
// it gives (`PageLinks{.bridge = ...}`).
struct PageLinks {
  // ---- hand-overs to the compose page (each shows it first) ----
  // Replaces the message text (phrase library).
  std::function<void(const QString& text)> composeText{};
  // Replaces the number box (customer centre).
  std::function<void(const QString& numbers)> composeNumbers{};
  // Answers an inbox message (inbox): number box, "[回复:…]" text, reply mark.
  std::function<void(const QString& guid, const QString& number, const QString& content)> beginReply{};

  // ---- the compose page's sources: each opens its modal window on
  // `parent` and gives back what the operator chose (nothing when cancelled)
  // ----
  // "导入短语": the chosen phrase.
  std::function<std::optional<QString>(QWidget* parent)> pickPhrase{};
  // "导入登记客户": the numbers of the chosen customers.
  std::function<std::optional<QStringList>(QWidget* parent)> pickCustomerNumbers{};
  // "导入历史手机号码" (numbers true) / "导入历史短信": the chosen record's
  // numbers or content.
  std::function<std::optional<QString>(QWidget* parent, bool numbers)> pickHistory{};
  // "导入外部文件": the numbers of a text file or workbook, by carrier.
  std::function<std::optional<CarrierNumbers>(QWidget* parent)> pickFileNumbers{};

  // ---- the program's services ----
  // The bridge worker the settings page starts and stops (null when none).
  std::function<PollingWorker*()> bridge{};
};

} // namespace smevo::ui
