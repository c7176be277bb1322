// Fuzz target: the HTTP request head reader and the form reader. The first byte picks where
// the input is split; the same bytes fed whole and in two parts must give the same answer,
// and a finished head accounts for every byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/http/HttpRequestParser.h"
#include "tests/fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;
  const size_t cut = n == 0 ? 0 : data[0] % (n + 1);

  HttpRequestParser whole(512);
  auto a = whole.Feed(bytes, n);
  HttpRequestParser split(512);
  split.Feed(bytes, cut);
  auto b = split.Feed(bytes + cut, n - cut);
  FuzzInputs::Check(a == b);
  if (a == HttpRequestParser::State::Error) {
    FuzzInputs::Check(whole.ErrorStatus() == split.ErrorStatus());
    FuzzInputs::Check(whole.ErrorStatus() >= 400 && whole.ErrorStatus() < 600);
  }
  if (a == HttpRequestParser::State::Done) {
    FuzzInputs::Check(whole.Method() == split.Method() && whole.Path() == split.Path() &&
                      whole.Query() == split.Query());
    FuzzInputs::Check(whole.Rest() == split.Rest());
    FuzzInputs::Check(whole.Rest().size() < n);
    FuzzInputs::Check(!whole.Path().empty() && whole.Path()[0] == '/');
    if (whole.ContentLength()) FuzzInputs::Check(*whole.ContentLength() >= 0);
    auto form = HttpRequestParser::ParseForm(whole.Rest());
    for (const auto& [k, v] : form) FuzzInputs::Check(k.size() + v.size() <= whole.Rest().size());
  }
  return 0;
}
