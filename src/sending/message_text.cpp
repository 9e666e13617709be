/*
 * Implements the message box rules as pure functions over UTF-8 text. ToCrLf and MessageLength
 * make a line break two characters everywhere. PartCount and PreviewPieces share Divisor, so both
 * cut extra parts at unitLength - 3 characters. OffsetOfChar steps over whole UTF-8 sequences, so
 * Utf8Left and the preview never split a character.
 */
#include "sending/message_text.h"

#include <algorithm>

#include "app/gbk.h"
#include "app/utils.h"

namespace smevo {
namespace {

// A byte of the form 10xxxxxx continues a multi-byte UTF-8 sequence and never starts a character.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset just behind the first `count` characters of the text.
std::size_t OffsetOfChar(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  while (i < text.size() && count > 0) {
    // Steps over the lead byte, then over its continuation bytes; a count beyond the text stops at
    // its end.
    ++i;
    while (i < text.size() && IsContinuation(text[i]))
      ++i;
    --count;
  }
  return i;
}

// Characters per extra part; at least one. Clamped before subtracting so that
// no unit length, however far below zero, overflows.
int Divisor(int unitLength) { return std::max(unitLength, 4) - 3; }

} // namespace

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // A CR already followed by LF is written once as CR LF and the LF is skipped, so "\r\n" is
      // not doubled.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::size_t MessageLength(std::string_view text) {
  std::size_t n = Utf8Length(text);
  // A lone "\n" or "\r" stands for a CR LF pair: one more character each.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Utf8Length already counted both bytes of a CR LF pair, so only a lone CR or LF adds one:
    // "a\nb" is 3 code points and has length 4.
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      else
        ++n;
    } else if (text[i] == '\n') {
      ++n;
    }
  }
  return n;
}

std::string_view Utf8Left(std::string_view text, std::size_t count) {
  return text.substr(0, OffsetOfChar(text, count));
}

int PartCount(std::size_t length, int unitLength) {
  if (length == 0) return 0;
  if (length <= static_cast<std::size_t>(std::max(unitLength, 0))) return 1;
  auto d = static_cast<std::size_t>(Divisor(unitLength));
  // Rounds up: 140 characters at unit 70 give d = 67 and (140 + 66) / 67 = 3 parts.
  return static_cast<int>((length + d - 1) / d);
}

std::string CounterLabel(std::size_t characters, int parts) {
  return "当前字数：" + std::to_string(characters) + "个，短信条数：" + std::to_string(parts) + "条";
}

MessageCount CountMessage(std::string_view text, int unitLength) {
  MessageCount c;
  c.characters = MessageLength(TrimBlanks(text));
  c.parts = PartCount(c.characters, unitLength);
  c.label = CounterLabel(c.characters, c.parts);
  return c;
}

std::string MessageBoxHint(int unitLength, std::string_view signature) {
  return "每条短信最多可以容纳" + std::to_string(unitLength) + "个字\n每条短信默认签名：" +
         std::string(signature);
}

std::string SignatureReminder(int unitLength, std::string_view signature) {
  return "每条短信最多可以容纳" + std::to_string(unitLength) + "个字；默认签名为：" + std::string(signature);
}

std::string ApplySignatureTick(std::string_view text, std::string_view signature, bool ticked) {
  std::string out(text);
  if (signature.empty()) return out;
  bool endsWith = text.ends_with(signature);
  if (ticked && !endsWith) out += signature;
  if (!ticked && endsWith) out.resize(out.size() - signature.size());
  return out;
}

std::string ComposeMessageText(std::string_view text, std::string_view signature, bool withSignature) {
  std::string out = ToCrLf(text);
  // The signature is converted too, so a signature with line breaks matches the end of the
  // converted text.
  if (withSignature) out = ApplySignatureTick(out, ToCrLf(signature), true);
  return out;
}

std::vector<std::string> PreviewPieces(std::string_view text, int unitLength) {
  std::vector<std::string> pieces;
  std::string t = ToCrLf(TrimBlanks(text));
  if (t.empty()) return pieces;
  if (Utf8Length(t) <= static_cast<std::size_t>(std::max(unitLength, 0))) {
    pieces.push_back(std::move(t));
    return pieces;
  }
  // For unit 70, pieces 1 to 9 take 68 characters and later ones 67, so the "k)" or "10)" prefix
  // brings every full entry to 70.
  const std::size_t early = static_cast<std::size_t>(std::max(unitLength, 3) - 2);
  const std::size_t late = static_cast<std::size_t>(Divisor(unitLength));
  std::string_view rest = t;
  for (int k = 1; !rest.empty(); ++k) {
    std::size_t end = OffsetOfChar(rest, k <= 9 ? early : late);
    pieces.push_back(std::to_string(k) + ")" + std::string(rest.substr(0, end)));
    rest.remove_prefix(end);
  }
  return pieces;
}

} // namespace smevo
