/*
 * Holds the gateway's own checks and counts: the MD5 sign-in key over GBK bytes, yyyyMMddHHmm time
 * stamps and their distance from the clock, message parts by UTF-16 length, recipient numbers,
 * number-list splitting and XML escaping. NextCodePoint feeds Utf16Length, which CountParts
 * applies to the trimmed text. Number is called only on text already checked to be digits.
 */
#include "protocol.h"

#include <cctype>
#include <chrono>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

#include "app/datetime.h"
#include "app/gbk.h"
#include "app/utils.h"

namespace sim {

namespace {

// Frees the digest context on every exit from Md5LowerHex, including the throw.
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::string Md5LowerHex(std::string_view bytes) {
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> ctx(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
    throw std::runtime_error("MD5 digest failed");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  // Two lower-case digits per byte, high nibble first: 0x3C gives "3c", so the 16 MD5 bytes give
  // 32 characters.
  for (unsigned int i = 0; i < length; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 0x0F];
  }
  return out;
}

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int Number(std::string_view text) {
  int value = 0;
  for (char c : text)
    value = value * 10 + (c - '0');
  return value;
}

// Decodes one code point of well-formed UTF-8 at text[i], advancing i. A
// malformed byte counts as one code point of its own.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  auto b = static_cast<unsigned char>(text[i]);
  // The lead byte sets the count of continuation bytes: 110xxxxx one, 1110xxxx two, 11110xxx
  // three; ASCII gives 0, and a stray continuation or invalid lead gives -1.
  int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
  // A sequence cut off by the end of the text is taken as a single byte, which keeps the reads of
  // text[i + k] below in range.
  if (extra <= 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return b;
  }
  // Example: C3 A9 gives 0x03 from the lead byte, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

} // namespace

std::string ExpectedAuthKey(const std::string& user, const std::string& timeStamp,
                            const std::string& secret) {
  std::string signed_ = smevo::HexEncode(smevo::Utf8ToGbk(user), 0);
  signed_ += timeStamp;
  signed_ += smevo::Utf8ToGbk(secret);
  return Md5LowerHex(signed_);
}

bool IsMinuteTimestamp(const std::string& text) {
  if (text.size() != 12 || !AllDigits(text)) return false;
  int year = Number(text.substr(0, 4)), month = Number(text.substr(4, 2)), day = Number(text.substr(6, 2));
  int hour = Number(text.substr(8, 2)), minute = Number(text.substr(10, 2));
  // The table allows 29 February in every year, and the leap rule below rejects it in common
  // years: 202402291230 passes, 202302291230 fails.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

bool TimestampAcceptable(const std::string& timeStamp, int toleranceMinutes) {
  if (!IsMinuteTimestamp(timeStamp)) return false;
  if (toleranceMinutes < 0) return true;
  auto stamped = smevo::FromLocal(Number(timeStamp.substr(0, 4)), Number(timeStamp.substr(4, 2)),
                                  Number(timeStamp.substr(6, 2)), Number(timeStamp.substr(8, 2)),
                                  Number(timeStamp.substr(10, 2)));
  // Now is floored to whole minutes. With tolerance 5, a clock of 12:37:50 counts as 12:37, and a
  // stamp of 12:32 is exactly 5 minutes off and accepted, in either direction.
  auto now = std::chrono::floor<std::chrono::minutes>(smevo::Now());
  auto distance = stamped > now ? stamped - now : now - stamped;
  return distance <= std::chrono::minutes(toleranceMinutes);
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();)
    units += NextCodePoint(utf8, i) >= 0x10000 ? 2 : 1;
  return units;
}

std::int64_t CountParts(std::string_view utf8, int unitLength) {
  std::size_t begin = 0, end = utf8.size();
  while (begin < end && static_cast<unsigned char>(utf8[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(utf8[end - 1]) <= 0x20)
    --end;
  auto n = static_cast<std::int64_t>(Utf16Length(utf8.substr(begin, end - begin)));
  if (n == 0) return 0;
  std::int64_t unit = unitLength < 1 ? 1 : unitLength;
  // With part size 70, a 70-unit text gives 1 part, and a 71-unit text gives ceil(71 / 67) = 2.
  if (n <= unit) return 1;
  std::int64_t divisor = unit - 3 < 1 ? 1 : unit - 3;
  return (n + divisor - 1) / divisor;
}

bool IsRecipientNumber(std::string_view number) { return number.size() == 11 && AllDigits(number); }

std::vector<std::string> SplitNumbers(const std::string& text, const std::string& separator) {
  std::vector<std::string> numbers;
  if (separator.empty()) {
    if (!text.empty()) numbers.push_back(text);
    return numbers;
  }
  std::size_t start = 0;
  // The <= bound yields one empty piece after a trailing separator, and that piece is dropped:
  // "a,,b," split on "," gives a and b.
  while (start <= text.size()) {
    std::size_t at = text.find(separator, start);
    std::string piece = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (!piece.empty()) numbers.push_back(std::move(piece));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  return numbers;
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default: out += c;
    }
  }
  return out;
}

} // namespace sim
