// The one place where text changes between GBK (code page 936) and UTF-8.
// Inside the core every std::string is UTF-8; GBK appears only at the edges:
// the settings file, the gateway wire, the day log and exported files.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace smevo {

// UTF-8 → GBK. Throws ConvertError naming the first character GBK cannot
// carry (an emoji, say) or the offset of malformed UTF-8. Never substitutes.
std::string Utf8ToGbk(std::string_view utf8);

// UTF-8 → GBK for texts that must be written whatever they hold (the day
// log): each character GBK cannot carry, or malformed byte, becomes '?'.
std::string Utf8ToGbkLossy(std::string_view utf8);

// GBK → UTF-8. Throws ConvertError on bytes that are not valid GBK.
std::string GbkToUtf8(std::string_view gbk);

// GBK → UTF-8 for text from outside (gateway replies, files): invalid byte
// sequences become U+FFFD instead of failing.
std::string GbkToUtf8Lossy(std::string_view gbk);

// True when every character of the UTF-8 text has a GBK form.
bool FitsGbk(std::string_view utf8) noexcept;

// The first character of the UTF-8 text that GBK cannot carry, or empty.
std::string FirstNonGbkChar(std::string_view utf8);

// True when the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view bytes) noexcept;

// Number of Unicode characters (code points) in a UTF-8 text.
std::size_t Utf8Length(std::string_view utf8) noexcept;

// UTF-8 → GBK for many texts in a row (the cells of an export) through one
// conversion handle, where each call of Utf8ToGbkLossy opens its own.
class GbkEncoder {
public:
  GbkEncoder();
  ~GbkEncoder();
  GbkEncoder(const GbkEncoder&) = delete;
  GbkEncoder& operator=(const GbkEncoder&) = delete;

  // Appends what Utf8ToGbkLossy(utf8) returns; sets `replaced` when a
  // character was written as '?'.
  void AppendLossy(std::string_view utf8, std::string& out, bool& replaced);

private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

} // namespace smevo
