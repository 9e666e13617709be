// The indexed number box against a plain substring search on the same text:
// for any sequence of grown or replaced texts, numbers added and numbers
// looked up, the box answers exactly as std::string::find does.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/utils.h"
#include "fuzz_check.h"
#include "sending/recipients.h"

using namespace smevo;

namespace {

// Eleven digits (sometimes a few more or fewer) from a small alphabet, so
// that numbers meet each other inside runs of digits.
std::string Number(FuzzedDataProvider& input) {
  const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(9, 13);
  const int alphabet = input.ConsumeIntegralInRange<int>(2, 10);
  std::string number;
  for (std::size_t i = 0; i < length; ++i)
    number += static_cast<char>('0' + input.ConsumeIntegralInRange<int>(0, alphabet - 1));
  return number;
}

// Free text as typed into the box: digits, separators and anything else.
std::string Text(FuzzedDataProvider& input) { return input.ConsumeRandomLengthString(48); }

bool PlainContains(const std::string& text, const std::string& needle) {
  return !needle.empty() && text.find(needle) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  NumberBox box;
  std::string plain;
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: // the operator typed behind the text: it only grew
      plain += Text(input);
      box.SetText(plain);
      break;
    case 1: // the text was edited: replaced
      plain = Text(input);
      box.SetText(plain);
      break;
    case 2: { // a number added from the tree or a file
      const std::string number = Number(input);
      const bool present = PlainContains(plain, number);
      FUZZ_CHECK(box.Add(number) == !present);
      if (!present) plain += ";" + number;
      break;
    }
    case 3: { // anything added
      const std::string entry = Text(input);
      const bool present = PlainContains(plain, entry);
      FUZZ_CHECK(box.Add(entry) == !present);
      if (!present) plain += ";" + entry;
      break;
    }
    case 4: {
      const std::string number = Number(input);
      FUZZ_CHECK(box.Contains(number) == PlainContains(plain, number));
      break;
    }
    case 5: {
      const std::string needle = Text(input);
      FUZZ_CHECK(box.Contains(needle) == PlainContains(plain, needle));
      break;
    }
    }
    FUZZ_CHECK(box.Text() == plain);
  }
  // Every recipient read from the box is a number that occurs in its text.
  for (const std::string& number : box.Recipients()) {
    FUZZ_CHECK(IsMobileNumber(number));
    FUZZ_CHECK(box.Contains(number) && PlainContains(plain, number));
  }
  return 0;
}
