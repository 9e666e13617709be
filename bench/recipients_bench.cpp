// The number box at scale: parsing 100 000 numbers into recipients, and
// adding 100 000 numbers one by one without repeating one already present
// (indexed), beside the plain whole-text search for the same rule.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sending/recipients.h"

namespace {

std::vector<std::string> Numbers(std::int64_t count) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i)
    out.push_back(std::to_string(13000000000LL + i * 7919 % 999999989));
  return out;
}

// A box as operators fill it: numbers separated by ';', line breaks, full-width
// commas and blanks, with a few invalid entries in between.
std::string BoxText(std::int64_t count) {
  static const char* const kSeparators[] = {";", "\r\n", "，", " ", ";;"};
  std::string box;
  auto numbers = Numbers(count);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    box += numbers[i];
    box += kSeparators[i % 5];
    if (i % 1000 == 0) box += "12345;";
  }
  return box;
}

void BM_ParseRecipients(benchmark::State& state) {
  const std::string box = BoxText(state.range(0));
  std::size_t parsed = 0;
  for (auto _ : state) {
    auto recipients = smevo::ParseRecipients(box);
    parsed = recipients.size();
    benchmark::DoNotOptimize(recipients.data());
  }
  state.counters["recipients"] = static_cast<double>(parsed);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseRecipients)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every number once, then every number again (all refused as present).
void BM_NumberBoxAddIndexed(benchmark::State& state) {
  const auto numbers = Numbers(state.range(0));
  for (auto _ : state) {
    smevo::NumberBox box;
    for (const auto& n : numbers)
      box.Add(n);
    for (const auto& n : numbers)
      box.Add(n);
    benchmark::DoNotOptimize(box.Text().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_NumberBoxAddIndexed)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same rule with a search of the whole text per number: quadratic.
void BM_NumberBoxAddPlainSearch(benchmark::State& state) {
  const auto numbers = Numbers(state.range(0));
  for (auto _ : state) {
    std::string text;
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& n : numbers) {
        if (text.find(n) != std::string::npos) continue;
        text += ';';
        text += n;
      }
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_NumberBoxAddPlainSearch)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
