// The settings file: arbitrary bytes on disk are read without crashing; a
// value written is read back (without its surrounding blanks), by the same
// object and by a fresh one reading the disk; a write changes no other key,
// and writing the same value again leaves the file untouched.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "app/error.h"
#include "app/gbk.h"
#include "app/ini.h"
#include "app/utils.h"
#include "fuzz_check.h"

using namespace smevo;

namespace {

// Names the program uses, with a case variant (names are compared without
// regard to ASCII case) and a non-ASCII one.
constexpr const char* kSections[] = {"MESSENGER_URL", "messenger_url", "MESSENGER_GRQM", "设置"};
constexpr const char* kKeys[] = {"G_URL", "g_url", "G_GRQM"};
constexpr std::size_t kSectionCount = std::size(kSections), kKeyCount = std::size(kKeys);
// What a read of a missing key returns: no value read from a line can hold a line break.
const std::string kMissing = "\n";

// A directory of this process for the file, in memory where the system has
// one: every write of the settings file is synced.
const std::filesystem::path& WorkDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / "smevo-fuzz-settings-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    std::filesystem::path made(pattern);
    static const std::string removeAtExit = made.string();
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    return made;
  }();
  return dir;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// What ReadInteger must give for a read text: decimal digits with an optional
// minus sign whose value fits an int, or else the default. Leading zeros
// take no part in the value, however many there are ("00000000000000000" is 0).
int ExpectedInteger(const std::string& text, int def) {
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) return def;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return def;
    value = value * 10 + (c - '0');
    if (value > static_cast<long long>(INT32_MAX) + 1) return def; // stays far from overflow
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return def;
  return static_cast<int>(value);
}

using Values = std::vector<std::string>; // indexed by section * kKeyCount + key

// Every name pair's value; with integers, also checks each as an integer.
Values ReadAll(const IniFile& ini, bool integers) {
  Values values;
  for (const char* section : kSections)
    for (const char* key : kKeys) {
      std::string value = ini.ReadString(section, key, kMissing);
      FUZZ_CHECK(IsValidUtf8(value));
      if (integers) {
        const std::string asText = value == kMissing ? std::string() : value;
        FUZZ_CHECK(ini.ReadInteger(section, key, -7) == ExpectedInteger(asText, -7));
      }
      values.push_back(std::move(value));
    }
  return values;
}

struct Stamp {
  ino_t ino;
  std::int64_t sec, nsec;
  bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const std::string& path) {
  struct stat st {};
  FUZZ_CHECK(::stat(path.c_str(), &st) == 0);
  return {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t writeSection = input.ConsumeIntegralInRange<std::size_t>(0, kSectionCount - 1);
  const std::size_t writeKey = input.ConsumeIntegralInRange<std::size_t>(0, kKeyCount - 1);
  const bool asInteger = input.ConsumeBool();
  const int integer = input.ConsumeIntegral<int>();
  const std::string value = input.ConsumeRandomLengthString(64);
  const std::string fileBytes = input.ConsumeRemainingBytesAsString();

  const std::string path = (WorkDir() / "MESSENGER.INI").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(fileBytes.data(), static_cast<std::streamsize>(fileBytes.size()));
  }

  IniFile ini(path);
  const Values before = ReadAll(ini, true);

  const char* section = kSections[writeSection];
  const char* key = kKeys[writeKey];
  std::string expected;
  if (asInteger) {
    ini.WriteInteger(section, key, integer);
    expected = std::to_string(integer);
    FUZZ_CHECK(ini.ReadInteger(section, key, integer == 0 ? 1 : 0) == integer);
  } else {
    bool convertible = true;
    try {
      (void)Utf8ToGbk(value);
    } catch (const ConvertError&) {
      convertible = false;
    }
    const bool lineBreak = value.find_first_of("\r\n") != std::string::npos;
    try {
      ini.WriteString(section, key, value);
      FUZZ_CHECK(convertible && !lineBreak);
    } catch (const FormatError&) {
      FUZZ_CHECK(lineBreak);
    } catch (const ConvertError&) {
      FUZZ_CHECK(!lineBreak && !convertible);
    }
    if (lineBreak || !convertible) {
      // A refused value leaves the file as it was.
      FUZZ_CHECK(FileBytes(path) == fileBytes);
      return 0;
    }
    expected = std::string(TrimBlanks(value));
  }

  const Values after = ReadAll(ini, false);
  const Values fromDisk = ReadAll(IniFile(path), false);
  FUZZ_CHECK(after == fromDisk);
  for (std::size_t s = 0; s < kSectionCount; ++s)
    for (std::size_t k = 0; k < kKeyCount; ++k) {
      const std::size_t at = s * kKeyCount + k;
      if (SameName(kSections[s], section) && SameName(kKeys[k], key))
        FUZZ_CHECK(after[at] == expected);
      else
        FUZZ_CHECK(after[at] == before[at]);
    }

  // The same value again: nothing to change, so the file is not rewritten.
  const Stamp written = StampOf(path);
  if (asInteger)
    ini.WriteInteger(section, key, integer);
  else
    ini.WriteString(section, key, value);
  FUZZ_CHECK(StampOf(path) == written);
  return 0;
}
