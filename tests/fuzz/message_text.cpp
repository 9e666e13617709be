// The rules of the message box on any text and any part length: the preview
// pieces, their numbers taken off, rebuild the text as sent; the counter, the
// part count and the pieces agree; the signature tick is undone by clearing
// it; nothing overflows for part lengths no gateway would send.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/gbk.h"
#include "app/utils.h"
#include "fuzz_check.h"
#include "sending/message_text.h"

using namespace smevo;

namespace {

// No lone CR or LF: every line break is a CR LF pair.
bool OnlyCrLfBreaks(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

void CheckPieces(std::string_view text, int unitLength, const MessageCount& count) {
  const std::string sent = ToCrLf(TrimBlanks(text));
  const std::vector<std::string> pieces = PreviewPieces(text, unitLength);
  const bool valid = IsValidUtf8(text);
  if (sent.empty()) {
    FUZZ_CHECK(pieces.empty());
    FUZZ_CHECK(count.parts == 0);
    return;
  }
  FUZZ_CHECK(!pieces.empty());
  if (valid) FUZZ_CHECK(count.characters == Utf8Length(sent));
  if (pieces.size() == 1 && pieces[0] == sent) {
    if (valid) FUZZ_CHECK(count.parts == 1);
    return;
  }
  // (A part length of zero or less, which no gateway sends, counts one
  // character as one part but still numbers its piece.)
  if (valid && unitLength > 0) FUZZ_CHECK(count.parts > 1);
  // Numbered pieces: "k)" and the next characters of the text.
  const std::size_t early = static_cast<std::size_t>(std::max<long long>(1LL * unitLength - 2, 1));
  const std::size_t late = static_cast<std::size_t>(std::max<long long>(1LL * unitLength - 3, 1));
  std::string rebuilt;
  for (std::size_t k = 1; k <= pieces.size(); ++k) {
    const std::string number = std::to_string(k) + ")";
    const std::string& piece = pieces[k - 1];
    FUZZ_CHECK(piece.starts_with(number));
    const std::string_view body = std::string_view(piece).substr(number.size());
    FUZZ_CHECK(!body.empty());
    if (valid) {
      const std::size_t length = Utf8Length(body);
      const std::size_t wanted = k <= 9 ? early : late;
      if (k < pieces.size())
        FUZZ_CHECK(length == wanted);
      else
        FUZZ_CHECK(length <= wanted);
    }
    rebuilt += body;
  }
  FUZZ_CHECK(rebuilt == sent);
  // Pieces never outnumber the parts the counter charges.
  if (valid) FUZZ_CHECK(pieces.size() <= static_cast<std::size_t>(count.parts));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Mostly lengths a gateway might send, sometimes any int at all.
  const int unitLength =
      input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(-4, 140) : input.ConsumeIntegral<int>();
  const std::size_t leftCount = input.ConsumeIntegralInRange<std::size_t>(0, 80);
  const bool ticked = input.ConsumeBool();
  const std::string signature = input.ConsumeRandomLengthString(24);
  const std::string text = input.ConsumeRemainingBytesAsString();
  const bool valid = IsValidUtf8(text);

  // Line breaks.
  const std::string crlf = ToCrLf(text);
  FUZZ_CHECK(OnlyCrLfBreaks(crlf));
  FUZZ_CHECK(ToCrLf(crlf) == crlf);
  FUZZ_CHECK(MessageLength(crlf) == MessageLength(text));
  if (valid) FUZZ_CHECK(MessageLength(text) == Utf8Length(crlf));

  // The counter.
  const MessageCount count = CountMessage(text, unitLength);
  FUZZ_CHECK(count.characters == MessageLength(TrimBlanks(text)));
  FUZZ_CHECK(count.parts == PartCount(count.characters, unitLength));
  FUZZ_CHECK(count.label == CounterLabel(count.characters, count.parts));
  FUZZ_CHECK((count.parts == 0) == (count.characters == 0));
  if (count.characters > 0 && unitLength > 0 && count.characters <= static_cast<std::size_t>(unitLength))
    FUZZ_CHECK(count.parts == 1);

  CheckPieces(text, unitLength, count);

  // The first characters.
  const std::string_view left = Utf8Left(text, leftCount);
  FUZZ_CHECK(std::string_view(text).starts_with(left));
  if (valid) {
    FUZZ_CHECK(Utf8Length(left) == std::min(leftCount, Utf8Length(text)));
    FUZZ_CHECK(IsValidUtf8(left));
  }

  // The signature box.
  const std::string withSignature = ApplySignatureTick(text, signature, true);
  if (signature.empty()) {
    FUZZ_CHECK(withSignature == text);
  } else {
    FUZZ_CHECK(std::string_view(withSignature).ends_with(signature));
    FUZZ_CHECK(withSignature == (std::string_view(text).ends_with(signature) ? text : text + signature));
    if (!std::string_view(text).ends_with(signature))
      FUZZ_CHECK(ApplySignatureTick(withSignature, signature, false) == text);
  }
  const std::string composed = ComposeMessageText(text, signature, ticked);
  FUZZ_CHECK(std::string_view(composed).starts_with(crlf));
  if (ticked)
    FUZZ_CHECK(std::string_view(composed).ends_with(ToCrLf(signature)));
  else
    FUZZ_CHECK(composed == crlf);

  (void)MessageBoxHint(unitLength, signature);
  (void)SignatureReminder(unitLength, signature);
  return 0;
}
