// The number box of the compose window: turning its free text into the list
// of recipients, and adding numbers to it without repeating one that is
// already there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace smevo {

// The box text as the list of recipient numbers, in box order. Separators
// are ';', line breaks, blanks, ',', '，' and '；'; every entry that is not
// exactly 11 digits is dropped (empty ones included). Duplicates stay: a
// number given twice is sent to twice.
std::vector<std::string> ParseRecipients(std::string_view boxText);
// The same; each dropped entry that is not empty goes to `dropped`, in box
// order, so that a caller can say what was left out.
std::vector<std::string> ParseRecipients(std::string_view boxText, std::vector<std::string>* dropped);

// The part of a tree node's text before its first blank ("13812345678 张三"
// gives the number; a group name without a blank gives all of it).
std::string_view TextBeforeFirstBlank(std::string_view nodeText);

// What a double click on a tree node adds: the node text without leading and
// trailing blanks, cut before its first blank, when that is a mobile number;
// empty otherwise (group and root nodes add nothing).
std::string NumberFromNodeText(std::string_view nodeText);

// The text of the number box together with an index of the digit runs in it,
// so that "add this number unless it already occurs anywhere in the text"
// stays cheap when tens of thousands of numbers are added one by one.
//
// The rule is a plain substring test on the whole text: a number that occurs
// inside a longer run of digits counts as present. An empty number is never
// "present", so adding it appends a bare ';' (which parsing drops later).
//
// The window keeps the box's text in its widget: before adding it hands the
// widget's text to SetText (cheap when the text only grew), adds, and writes
// Text() back once.
class NumberBox {
public:
  NumberBox() = default;
  explicit NumberBox(std::string text) { SetText(std::move(text)); }

  const std::string& Text() const { return text_; }
  // Replaces the text. When the new text starts with the current one only the
  // added tail is indexed; otherwise the index is rebuilt.
  void SetText(std::string text);

  // The number occurs somewhere in the text (plain substring test).
  bool Contains(std::string_view number) const;

  // Appends ';' and the number unless Contains(number). True when appended.
  bool Add(std::string_view number);

  // ParseRecipients(Text()).
  std::vector<std::string> Recipients() const { return ParseRecipients(text_); }

private:
  void IndexFrom(std::size_t start);

  std::string text_;
  // Every window of 11 consecutive ASCII digits of text_, as its number value.
  std::unordered_set<std::uint64_t> windows_;
};

} // namespace smevo
