/*
 * Times UTF-8 to code page 1250 and back over the same text, by the library's table conversions
 * and by iconv. The reverse direction starts from text converted once outside the loop, and bytes
 * processed count each direction's input.
 */
#include "platform/rtl/AnsiString.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdexcept>
#include <string>

// One MiB of Polish shop-floor text, converted by our tables and by glibc's iconv as the baseline.
namespace {

const std::string& PolishUtf8() {
  // The text is built once on first use by repeating one sentence until it reaches at least 1 <<
  // 20 bytes. It ends on a whole sentence and runs slightly over one MiB.
  static const std::string text = [] {
    std::string t;
    while (t.size() < (1 << 20))
      t += "Zażółć gęślą jaźń – Łukasz Żółć, zadanie ZL/2026/0001, operacja „cięcie”. ";
    return t;
  }();
  return text;
}

// Opens and closes a conversion descriptor on every call, so that cost is part of each timed
// baseline. The output is sized at twice the input and trimmed to the bytes actually written; a
// failed conversion throws.
std::string Iconv(const char* to, const char* from, const std::string& input) {
  iconv_t cd = iconv_open(to, from);
  std::string out(input.size() * 2, '\0');
  char* in = const_cast<char*>(input.data());
  char* outPtr = out.data();
  size_t inLeft = input.size(), outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok)
    throw std::runtime_error("iconv failed");
  out.resize(out.size() - outLeft);
  return out;
}

void Utf8ToAnsiTables(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Utf8ToAnsi(PolishUtf8()));
  state.SetBytesProcessed(state.iterations() * PolishUtf8().size());
}

void Utf8ToAnsiTables_Baseline(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Iconv("CP1250", "UTF-8", PolishUtf8()));
  state.SetBytesProcessed(state.iterations() * PolishUtf8().size());
}

void AnsiToUtf8Tables(benchmark::State& state) {
  // Converted outside the loop, so only AnsiToUtf8 is timed; throughput counts the 1250 bytes.
  const AnsiString ansi = Utf8ToAnsi(PolishUtf8());
  for (auto _ : state)
    benchmark::DoNotOptimize(AnsiToUtf8(ansi));
  state.SetBytesProcessed(state.iterations() * ansi.size());
}

void AnsiToUtf8Tables_Baseline(benchmark::State& state) {
  const AnsiString ansi = Utf8ToAnsi(PolishUtf8());
  for (auto _ : state)
    benchmark::DoNotOptimize(Iconv("UTF-8", "CP1250", ansi));
  state.SetBytesProcessed(state.iterations() * ansi.size());
}

} // namespace

BENCHMARK(Utf8ToAnsiTables);
BENCHMARK(Utf8ToAnsiTables_Baseline);
BENCHMARK(AnsiToUtf8Tables);
BENCHMARK(AnsiToUtf8Tables_Baseline);
