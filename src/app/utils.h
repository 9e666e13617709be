// Small text and number rules shared across the program. Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace smevo {

// Every space, ',', '，' (U+FF0C) and '；' (U+FF1B) becomes ';'; every other
// character is kept. Runs stay runs (", ," gives ";;;").
std::string NormalizeSeparators(std::string_view text);

// Leading and trailing blanks and control characters (bytes up to U+0020)
// removed; inner ones are kept. A view into the argument, no copy.
std::string_view TrimBlanks(std::string_view text);

// Exactly 11 ASCII digits.
bool IsMobileNumber(std::string_view text);

enum Carrier : int { kNoCarrier = -1, kChinaMobile = 0, kChinaUnicom = 1, kChinaTelecom = 2 };
// -1 none, 0 China Mobile, 1 China Unicom, 2 China Telecom.
int MobileCarrier(std::string_view text);
// "移动", "联通", "电信", or empty for -1.
std::string CarrierName(int carrier);

// The text holds '<', '>' or '&'.
bool HasXmlSpecialChars(std::string_view text);

// The UTF-8 text with its control characters made visible, for a terminal:
// tab, CR and LF as "\t", "\r", "\n", other C0 characters and DEL as
// "\xHH", the C1 range as "\u{80}".."\u{9F}", bytes that are not UTF-8 as
// "\xHH", and a backslash doubled. A text that a phone user sent cannot then
// move the cursor, change colours or forge lines.
std::string EscapeControlChars(std::string_view utf8);

// The same for a day-log field, which must come back exactly from the GBK
// log: characters GBK cannot carry are written as "\u{HHHH}" too.
std::string EscapeForLog(std::string_view text);

// Two upper-case hexadecimal digits per byte; separator 0 is none, 1 a space
// (the first character of the result is then dropped).
std::string HexEncode(std::string_view bytes, int separatorIndex);

// Local "yyyyMMddHHmm" of the current time.
std::string MinuteTimestamp();

// Creates or empties the file and writes the bytes exactly. Throws IoError.
void SaveTextToFile(const std::string& path, std::string_view bytes);

// A new identifier in braced upper-case form: {8-4-4-4-12}.
std::string NewGuid();

} // namespace smevo
