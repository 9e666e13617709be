// The rules of the message box: what the counter shows, how a long text is
// cut into parts, where the signature goes and how the preview splits the
// text. Everything here is a pure function of the text and the account's
// part length, so the compose window only moves strings in and out.
//
// Texts are UTF-8. A "character" is one Unicode code point (the same as one
// UTF-16 code unit for every character GBK can carry). Line breaks count as
// two characters (CR and LF): the window's "\n" is counted, sent and stored
// as CR LF, which is what the gateway and the store have always received.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace smevo {

// Every line break ("\n", "\r" or "\r\n") written as CR LF.
std::string ToCrLf(std::string_view text);

// Number of characters of the text with every line break counted as two.
std::size_t MessageLength(std::string_view text);

// The first `count` characters of a UTF-8 text (all of it when shorter).
std::string_view Utf8Left(std::string_view text, std::size_t count);

// Parts needed for `length` characters with `unitLength` characters per
// message: 0 for an empty text, 1 up to unitLength, otherwise
// ceil(length / (unitLength - 3)). A unit length of 3 or less (which no real
// gateway sends) is treated as one character per extra part instead of
// dividing by zero or a negative number.
int PartCount(std::size_t length, int unitLength);

struct MessageCount {
  std::size_t characters = 0; // trimmed text, line breaks count 2
  int parts = 0;
  std::string label; // "当前字数：n个，短信条数：p条"
};

// The counter under the message box, recomputed on every change of the text.
MessageCount CountMessage(std::string_view text, int unitLength);

// The counter label for given values.
std::string CounterLabel(std::size_t characters, int parts);

// Caption of the counter before the text is first changed.
inline constexpr const char* kCounterInitialCaption = "当前字数:";

// The hint of the message box and the reminder label of the toolbar, both
// written once when the window is created. Line breaks are "\n".
std::string MessageBoxHint(int unitLength, std::string_view signature);
std::string SignatureReminder(int unitLength, std::string_view signature);

// The message box text after the "添加签名" box changed to `ticked`. An empty
// signature changes nothing; ticking appends it directly (no blank or line
// break) unless the text already ends with it; clearing removes it only when
// the text ends with it exactly.
std::string ApplySignatureTick(std::string_view text, std::string_view signature, bool ticked);

// The message text as it goes to the gateway and the store: the text as
// typed with CR LF line breaks, followed by the signature when `withSignature`
// and the text does not already end with it (the same rule as ticking the
// box). For callers without a message box, such as the command-line client.
std::string ComposeMessageText(std::string_view text, std::string_view signature, bool withSignature);

// The entries of the preview list: nothing for an empty (trimmed) text; the
// whole text, unnumbered, when it fits one part; otherwise numbered pieces
// "k)" + piece where pieces 1 to 9 hold unitLength - 2 characters and pieces
// from the tenth on unitLength - 3, so every entry but the last is exactly
// unitLength characters long. Line breaks inside pieces are CR LF.
std::vector<std::string> PreviewPieces(std::string_view text, int unitLength);

} // namespace smevo
