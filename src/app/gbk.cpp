/*
 * Converts text between UTF-8 and GBK through iconv, using one thread_local converter per
 * direction on each thread, so threads never share conversion state. Iconv::Run converts as far as
 * the input allows and reports where it stopped. The strict functions turn that stop into a
 * ConvertError naming the offset or character; the lossy ones write a replacement and resume after
 * the bad bytes. GbkEncoder keeps its own converter for its lifetime. IsValidUtf8 and Utf8Length
 * inspect the bytes directly, without iconv.
 */
#include "app/gbk.h"

#include <cerrno>
#include <iconv.h>

#include "app/error.h"

namespace smevo {
namespace {

// glibc's CP936 is Windows code page 936 (GBK plus the euro sign at 0x80).
constexpr const char* kGbk = "CP936";
constexpr const char* kUtf8 = "UTF-8";

class Iconv {
public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw ConvertError(std::string("无法创建字符集转换 ") + from + " → " + to);
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Invalid comes from EILSEQ (malformed input, or a character with no form in the target);
  // Incomplete comes from EINVAL (input ends inside a sequence).
  enum class Stop { Done, Invalid, Incomplete };
  struct Result {
    Stop stop;
    std::size_t consumed; // bytes of input converted before the stop
  };

  // Converts as much as possible, appending to out.
  Result Run(std::string_view in, std::string& out) {
    // This resets the shift state, so state left by a conversion that stopped on an error never
    // carries into the next one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buf[4096];
    while (left > 0) {
      char* dst = buf;
      std::size_t room = sizeof buf;
      std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
      // Output produced before an error is kept, so lossy callers keep the text that came before
      // the bad character.
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (rc == static_cast<std::size_t>(-1)) {
        // E2BIG only means the 4096-byte buffer filled up; it has been appended, so the loop
        // continues with an empty buffer.
        if (errno == E2BIG) continue;
        return {errno == EINVAL ? Stop::Incomplete : Stop::Invalid, in.size() - left};
      }
    }
    char* dst = buf;
    std::size_t room = sizeof buf;
    // With no input, iconv writes any closing sequence the target encoding needs.
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    return {Stop::Done, in.size()};
  }

private:
  iconv_t cd_;
};

// This thread's converters, opened once: opening one looks the conversion up
// in glibc's module tables, which costs more than converting a request.
// Run() starts every conversion from the initial state.
Iconv& ToGbk() {
  thread_local Iconv cv(kGbk, kUtf8);
  return cv;
}
Iconv& FromGbk() {
  thread_local Iconv cv(kUtf8, kGbk);
  return cv;
}

// Length of the UTF-8 sequence starting with lead byte c (1 for invalid leads).
std::size_t Utf8SeqLen(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  // Continuation bytes and leads from 0xF8 up count as 1, so callers skip exactly that byte.
  return 1;
}

std::string DescribeChar(std::string_view utf8, std::size_t at) {
  // Clipped to the bytes that remain, for a sequence cut short by the end of the text.
  std::size_t n = std::min(Utf8SeqLen(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
  return std::string(utf8.substr(at, n));
}

} // namespace

bool IsValidUtf8(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = Utf8SeqLen(c);
    if (n == 1 && c >= 0x80) return false;
    if (i + n > s.size()) return false;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, which is below 0x80), values past U+10FFFF, and
    // UTF-16 surrogates.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

std::size_t Utf8Length(std::string_view s) noexcept {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  Iconv& cv = ToGbk();
  auto r = cv.Run(utf8, out);
  if (r.stop == Iconv::Stop::Done) return out;
  // Run's stop does not say whether the input was malformed or simply had no GBK form, so this
  // check picks the message. consumed + 1 is the 1-based offset of the stop.
  if (!IsValidUtf8(utf8))
    throw ConvertError("文本不是有效的 UTF-8 编码（第 " + std::to_string(r.consumed + 1) + " 字节）");
  throw ConvertError("字符“" + DescribeChar(utf8, r.consumed) + "”无法用 GBK 编码表示");
}

std::string Utf8ToGbkLossy(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  Iconv& cv = ToGbk();
  while (!utf8.empty()) {
    auto r = cv.Run(utf8, out);
    if (r.stop == Iconv::Stop::Done) break;
    out += '?';
    // The whole sequence at the stop is skipped: "a😀b" stops at 1, gets '?', skips 4 bytes and
    // ends as "a?b". min clamps a sequence cut short at the end, so the loop ends.
    std::size_t skip = Utf8SeqLen(static_cast<unsigned char>(utf8[r.consumed]));
    utf8.remove_prefix(std::min(utf8.size(), r.consumed + skip));
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  Iconv& cv = FromGbk();
  auto r = cv.Run(gbk, out);
  if (r.stop == Iconv::Stop::Done) return out;
  throw ConvertError("文本不是有效的 GBK 编码（第 " + std::to_string(r.consumed + 1) + " 字节）");
}

std::string GbkToUtf8Lossy(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  Iconv& cv = FromGbk();
  while (!gbk.empty()) {
    auto r = cv.Run(gbk, out);
    if (r.stop == Iconv::Stop::Done) break;
    out += "\xEF\xBF\xBD"; // U+FFFD
    // Only the one byte at the stop is skipped before conversion resumes.
    gbk.remove_prefix(std::min(gbk.size(), r.consumed + 1));
  }
  return out;
}

std::string FirstNonGbkChar(std::string_view utf8) {
  std::string sink;
  Iconv& cv = ToGbk();
  auto r = cv.Run(utf8, sink);
  if (r.stop == Iconv::Stop::Done) return {};
  return DescribeChar(utf8, r.consumed);
}

bool FitsGbk(std::string_view utf8) noexcept {
  try {
    // Both checks must pass. The catch turns any exception from opening or running the converter
    // into false, to keep noexcept.
    return FirstNonGbkChar(utf8).empty() && IsValidUtf8(utf8);
  } catch (...) {
    return false;
  }
}

struct GbkEncoder::Handle {
  // Opened in GbkEncoder's constructor, which throws ConvertError when iconv cannot create the
  // conversion.
  Iconv cv{kGbk, kUtf8};
};

GbkEncoder::GbkEncoder() : handle_(std::make_unique<Handle>()) {}
GbkEncoder::~GbkEncoder() = default;

// replaced is only ever set to true, never cleared, so one flag passed over many cells shows
// whether any of them lost a character.
void GbkEncoder::AppendLossy(std::string_view utf8, std::string& out, bool& replaced) {
  while (!utf8.empty()) {
    auto r = handle_->cv.Run(utf8, out);
    if (r.stop == Iconv::Stop::Done) break;
    out += '?';
    replaced = true;
    std::size_t skip = Utf8SeqLen(static_cast<unsigned char>(utf8[r.consumed]));
    utf8.remove_prefix(std::min(utf8.size(), r.consumed + skip));
  }
}

} // namespace smevo
