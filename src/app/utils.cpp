#include "app/utils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include "app/datetime.h"
#include "app/error.h"
#include "app/fileio.h"
#include "app/gbk.h"

namespace smevo {

std::string NormalizeSeparators(std::string_view text) {
  static constexpr std::string_view kFullComma = "\xEF\xBC\x8C";     // U+FF0C
  static constexpr std::string_view kFullSemicolon = "\xEF\xBC\x9B"; // U+FF1B
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == ' ' || c == ',') {
      out += ';';
      ++i;
    } else if (text.substr(i, 3) == kFullComma || text.substr(i, 3) == kFullSemicolon) {
      out += ';';
      i += 3;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b]))
    ++b;
  while (e > b && blank(text[e - 1]))
    --e;
  return text.substr(b, e - b);
}

bool IsMobileNumber(std::string_view text) {
  return text.size() == 11 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number blocks the three carriers have in service in mainland China,
// by their first three digits (the Ministry's allocations, virtual operators
// included under the carrier whose network they use):
//   China Mobile   134-139 147 148 150-152 157-159 165 172 178 182-184 187 188
//                  195 197 198, and 1703 1705 1706
//   China Unicom   130-132 145 146 155 156 166 167 171 175 176 185 186 196,
//                  and 1704 1707 1708 1709
//   China Telecom  133 149 153 162 173 174 177 180 181 189 190 191 193 199,
//                  and 1700 1701 1702
// 170 is shared by the virtual operators of all three, told apart by the
// fourth digit. 192 (China Broadnet) and the unassigned blocks (154, 140...)
// belong to none. A number is exactly 11 digits, so the block is always its
// first three digits.
namespace {

constexpr int kBlock170 = 170;

struct CarrierBlocks {
  signed char carrier[1000];
  constexpr CarrierBlocks() : carrier() {
    for (signed char& c : carrier)
      c = kNoCarrier;
    for (int b : {134, 135, 136, 137, 138, 139, 147, 148, 150, 151, 152, 157, 158,
                  159, 165, 172, 178, 182, 183, 184, 187, 188, 195, 197, 198})
      carrier[b] = kChinaMobile;
    for (int b : {130, 131, 132, 145, 146, 155, 156, 166, 167, 171, 175, 176, 185, 186, 196})
      carrier[b] = kChinaUnicom;
    for (int b : {133, 149, 153, 162, 173, 174, 177, 180, 181, 189, 190, 191, 193, 199})
      carrier[b] = kChinaTelecom;
  }
};

constexpr CarrierBlocks kBlocks;

// The carrier of a 170 number by its fourth digit.
constexpr Carrier kBlock170ByDigit[10] = {kChinaTelecom, kChinaTelecom, kChinaTelecom, kChinaMobile,
                                          kChinaUnicom,  kChinaMobile,  kChinaMobile,  kChinaUnicom,
                                          kChinaUnicom,  kChinaUnicom};

} // namespace

int MobileCarrier(std::string_view text) {
  if (!IsMobileNumber(text)) return kNoCarrier;
  const int block = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
  if (block == kBlock170) return kBlock170ByDigit[text[3] - '0'];
  return kBlocks.carrier[block];
}

std::string CarrierName(int carrier) {
  switch (carrier) {
  case kChinaMobile: return "移动";
  case kChinaUnicom: return "联通";
  case kChinaTelecom: return "电信";
  default: return {};
  }
}

bool HasXmlSpecialChars(std::string_view text) { return text.find_first_of("<>&") != std::string_view::npos; }

namespace {

void AppendHex(std::string& out, const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

// Bytes of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The one escaping rule of EscapeControlChars and EscapeForLog; with
// `nonGbk`, characters GBK cannot carry are escaped too.
std::string EscapeText(std::string_view text, bool nonGbk) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20 || c == 0x7F)
          AppendHex(out, "\\x%02X", c);
        else
          out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const std::size_t len = SequenceLength(c);
    if (len == 0 || i + len > text.size() || !IsValidUtf8(text.substr(i, len))) {
      AppendHex(out, "\\x%02X", c); // not UTF-8: the byte itself
      ++i;
      continue;
    }
    const std::string_view sequence = text.substr(i, len);
    unsigned cp = c & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    if ((cp >= 0x80 && cp <= 0x9F) || (nonGbk && !FitsGbk(sequence)))
      AppendHex(out, "\\u{%X}", cp); // a C1 control character, or one GBK lacks
    else
      out += sequence;
    i += len;
  }
  return out;
}

} // namespace

std::string EscapeControlChars(std::string_view utf8) { return EscapeText(utf8, false); }

std::string EscapeForLog(std::string_view text) { return EscapeText(text, true); }

std::string HexEncode(std::string_view bytes, int separatorIndex) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::string_view sep = separatorIndex == 1 ? " " : "";
  std::string out;
  out.reserve(bytes.size() * (2 + sep.size()));
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    out += sep;
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  if (separatorIndex != 0 && !out.empty()) out.erase(0, 1);
  return out;
}

std::string MinuteTimestamp() {
  auto t = ToLocal(Now());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
  return buf;
}

void SaveTextToFile(const std::string& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.Valid()) throw IoError("无法创建文件 " + path + "：" + std::strerror(errno));
  int err = fd.WriteAll(bytes);
  if (int closeErr = fd.Close(); err == 0) err = closeErr;
  if (err != 0) throw IoError("无法写入文件 " + path + "：" + std::strerror(err));
}

std::string NewGuid() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_upper(id, text);
  return std::string("{") + text + "}";
}

} // namespace smevo
