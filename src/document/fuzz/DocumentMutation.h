// The mutations the document fuzz drivers apply to their seeds: byte changes, bit flips, counts and
// sizes at their edges, cuts and insertions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

inline void MutateDocumentBytes(std::vector<uint8_t>& b, std::mt19937& rng) {
  static const uint32_t kValues[] = {0, 1, 2, 41, 42, 0x7F, 0x80, 0xFF, 0x200, 0xFFFE, 0xFFFF, 0x7FFFFFFF,
                                     0x80000000u, 0xFFFFFFFAu, 0xFFFFFFFCu, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu};
  const int nSteps = 1 + int(rng() % 4);
  for (int s = 0; s < nSteps && !b.empty(); ++s) {
    const size_t at = rng() % b.size();
    switch (rng() % 6) {
      case 0: b[at] = static_cast<uint8_t>(rng()); break;
      case 1: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      case 2:
      case 3: {
        const uint32_t v = kValues[rng() % std::size(kValues)];
        for (size_t k = 0; k < 4 && at + k < b.size(); ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
        break;
      }
      case 4: b.resize(at); break;
      case 5: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng())); break;
    }
  }
}
