// The rules a phrase's text must meet before the library stores it: the
// phrase editor and `smevo-cli phrases add` check it the same way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace smevo {

// The longest phrase, in characters as the compose counter counts them (a
// line break counts two).
inline constexpr std::size_t kPhraseMaxLength = 70;

inline constexpr const char* kPhraseEmptyText = "短语内容不能为空，请重新输入";
inline constexpr const char* kPhraseTooLongText = "短语内容不能超过70个汉字，请重新输入";

struct PhraseText {
  // As stored: leading and trailing blanks, line breaks and other control
  // characters removed, inner line breaks as CR LF.
  std::string text;
  std::size_t length = 0; // MessageLength of the text
  // Why the text cannot be stored (one of the texts above); empty when it can.
  std::optional<std::string> refusal;
};

PhraseText CheckPhraseText(std::string_view typed);

} // namespace smevo
