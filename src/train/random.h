// The generator and the trainer's random numbers: SplitMix64, small, fast
// and the same on every platform, so a seed gives the same games and the
// same training run everywhere.
#pragma once

#include <cstdint>

namespace quill::train {

class Random {
  public:
    explicit Random(uint64_t seed) : state(seed) {}

    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in 0 .. n - 1 (n > 0); the bias of the modulo is below 2^-32 for any n here.
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
    // Uniform in [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

  private:
    uint64_t state;
};

// A seed for item `n` of a run seeded with `seed`.
inline uint64_t mixSeed(uint64_t seed, uint64_t n) {
    Random r(seed ^ (n * 0xD1B54A32D192ED03ull));
    return r.next();
}

} // namespace quill::train
