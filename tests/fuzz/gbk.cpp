// The GBK conversions on arbitrary bytes. Whatever converts strictly comes
// back byte for byte; the strict and lossy forms and the checks agree on what
// GBK can carry; the lossy forms never fail and always give text the other
// side reads without error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/error.h"
#include "app/gbk.h"
#include "fuzz_check.h"

using namespace smevo;

namespace {

// The bytes taken as UTF-8 text.
void CheckUtf8Side(std::string_view utf8) {
  const bool valid = IsValidUtf8(utf8);
  const bool fits = FitsGbk(utf8);
  const std::string firstMissing = FirstNonGbkChar(utf8);
  FUZZ_CHECK(!fits || valid);
  if (valid) FUZZ_CHECK(fits == firstMissing.empty());
  if (!firstMissing.empty()) FUZZ_CHECK(utf8.find(firstMissing) != std::string_view::npos);

  const std::string lossy = Utf8ToGbkLossy(utf8);
  std::string lossyBack;
  try {
    lossyBack = GbkToUtf8(lossy);
  } catch (const ConvertError&) {
    FUZZ_CHECK(!"the lossy GBK form is not valid GBK");
  }

  try {
    const std::string gbk = Utf8ToGbk(utf8);
    FUZZ_CHECK(fits);
    FUZZ_CHECK(lossy == gbk);
    FUZZ_CHECK(GbkToUtf8(gbk) == utf8);
    FUZZ_CHECK(GbkToUtf8Lossy(gbk) == utf8);
  } catch (const ConvertError& e) {
    FUZZ_CHECK(!fits);
    FUZZ_CHECK(IsValidUtf8(e.what()));
  }
  if (valid) FUZZ_CHECK(Utf8Length(lossyBack) == Utf8Length(utf8));
}

// The bytes taken as GBK text.
void CheckGbkSide(std::string_view gbk) {
  const std::string lossy = GbkToUtf8Lossy(gbk);
  FUZZ_CHECK(IsValidUtf8(lossy));
  try {
    const std::string utf8 = GbkToUtf8(gbk);
    FUZZ_CHECK(utf8 == lossy);
    FUZZ_CHECK(FitsGbk(utf8));
    // GBK to Unicode is one-to-one for every byte sequence that converts.
    FUZZ_CHECK(Utf8ToGbk(utf8) == gbk);
  } catch (const ConvertError& e) {
    FUZZ_CHECK(lossy.find("\xEF\xBF\xBD") != std::string::npos);
    FUZZ_CHECK(IsValidUtf8(e.what()));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckUtf8Side(bytes);
  CheckGbkSide(bytes);
  return 0;
}
