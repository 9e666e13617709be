/*
 * Parses the number box into recipients and keeps NumberBox's set of 11-digit windows in step with
 * its text. SetText and Add index only the new tail when the text grows, so each added number
 * costs a scan of about its own length plus ten bytes. For a mobile number, Contains answers with
 * one hash lookup instead of searching the whole text.
 */
#include "sending/recipients.h"

#include "app/utils.h"
#include "sending/message_text.h"

namespace smevo {
namespace {

constexpr std::size_t kNumberDigits = 11;
constexpr std::uint64_t kTopDigit = 10'000'000'000ULL; // 10^10

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::uint64_t NumberValue(std::string_view digits) {
  std::uint64_t v = 0;
  for (char c : digits)
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

} // namespace

std::vector<std::string> ParseRecipients(std::string_view boxText) {
  return ParseRecipients(boxText, nullptr);
}

std::vector<std::string> ParseRecipients(std::string_view boxText, std::vector<std::string>* dropped) {
  std::vector<std::string> out;
  std::string_view t = TrimBlanks(boxText);
  if (t.starts_with(';')) t.remove_prefix(1);
  if (t.ends_with(';')) t.remove_suffix(1);
  if (t.empty()) return out;
  const std::string normalized = NormalizeSeparators(t);
  std::string_view rest = normalized;
  while (true) {
    // Entries are split only at ';', CR and LF; an entry reaches IsMobileNumber untrimmed, while a
    // dropped one is recorded trimmed.
    std::size_t cut = rest.find_first_of(";\r\n");
    std::string_view entry = rest.substr(0, cut);
    if (IsMobileNumber(entry))
      out.emplace_back(entry);
    else if (dropped && !TrimBlanks(entry).empty())
      dropped->emplace_back(TrimBlanks(entry));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return out;
}

std::string_view TextBeforeFirstBlank(std::string_view nodeText) {
  return nodeText.substr(0, nodeText.find(' '));
}

std::string NumberFromNodeText(std::string_view nodeText) {
  std::string_view head = TextBeforeFirstBlank(TrimBlanks(nodeText));
  return IsMobileNumber(head) ? std::string(head) : std::string();
}

void NumberBox::SetText(std::string text) {
  // The unchanged prefix keeps its windows; only windows ending in the appended tail are new.
  if (text.size() >= text_.size() && std::string_view(text).starts_with(text_)) {
    std::size_t old = text_.size();
    text_ = std::move(text);
    IndexFrom(old);
    return;
  }
  text_ = std::move(text);
  windows_.clear();
  IndexFrom(0);
}

bool NumberBox::Contains(std::string_view number) const {
  if (number.empty()) return false;
  // A number IsMobileNumber accepts is looked up in the window set; anything else falls back to
  // searching the text.
  if (IsMobileNumber(number)) return windows_.contains(NumberValue(number));
  return text_.find(number) != std::string::npos;
}

bool NumberBox::Add(std::string_view number) {
  if (Contains(number)) return false;
  std::size_t old = text_.size();
  text_ += ';';
  text_.append(number);
  IndexFrom(old);
  return true;
}

// Indexes every 11-digit window that ends at or after `start`. The scan
// begins up to ten characters earlier so that a run of digits reaching across
// `start` is seen whole.
void NumberBox::IndexFrom(std::size_t start) {
  // With start 15 the scan begins at 5, so up to ten digits before start join the new ones in one
  // run.
  std::size_t i = start >= kNumberDigits - 1 ? start - (kNumberDigits - 1) : 0;
  std::size_t run = 0;
  std::uint64_t value = 0;
  for (; i < text_.size(); ++i) {
    char c = text_[i];
    if (!IsDigit(c)) {
      run = 0;
      value = 0;
      continue;
    }
    // Dropping the top digit keeps the last ten: after 12345678901, a further 2 gives 2345678901 *
    // 10 + 2 = 23456789012.
    value = (value % kTopDigit) * 10 + static_cast<std::uint64_t>(c - '0');
    if (++run >= kNumberDigits) windows_.insert(value);
  }
}

} // namespace smevo
