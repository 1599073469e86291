// Text for generated benchmark tables: words in the 7-bit form with the
// letters a conversion changes, so the work is that of real data.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace kv::bench {

// `len` bytes of words drawn by `rng`, cut at the end.
std::string SampleText(std::mt19937& rng, size_t len);

}  // namespace kv::bench
