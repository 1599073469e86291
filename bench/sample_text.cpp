#include "bench/sample_text.h"

namespace kv::bench {

namespace {

const char* const kWords[] = {"Zagreb", "ulica", "[uma", "@aba", "^a~ak", "\\ak", "Ivan", "Marija",
                              "trgovina", "d.o.o.", "}up", "Split", "Rijeka", "broj", "ra~un", "`ir"};

}  // namespace

std::string SampleText(std::mt19937& rng, size_t len) {
  std::string s;
  while (s.size() < len) {
    s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
    s += ' ';
  }
  s.resize(len);
  return s;
}

}  // namespace kv::bench
