// The latency of SoftExtended's operations on the step's chain, measured as
// long chains of dependent operations on operands that keep to the fast
// paths, beside a chain of 1-cycle integer adds that gives the core clock.
// Prints one line per operation, "name ns cycles", then "clock GHz", the
// figures bench/soft_step_model.sh feeds to the yardsticks' latency model.
// Usage: soft_extended_latency [chain length] (10^7).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "arithmetic/soft_extended.h"

namespace {

using arithmetic::SoftExtended;
using Clock = std::chrono::steady_clock;

// Keeps the compiler from folding a chain or moving it out of the loop.
template <typename T>
[[gnu::always_inline]] inline void opaque(T& value) {
  asm volatile("" : "+m"(value));
}

template <typename Chain>
double nsPerOperation(long length, Chain chain) {
  double best = 1e30;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto start = Clock::now();
    chain(length);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / (8.0 * length);
    if (ns < best) best = ns;
  }
  return best;
}

#define EIGHT_TIMES(s) s s s s s s s s

// Eight dependent operations a turn, from x and the constant operand k.
#define CHAIN(expression)                            \
  [](long length) {                                  \
    SoftExtended x(1.2345678901234567), k(kOperand); \
    opaque(k);                                       \
    for (long i = 0; i < length; ++i) {              \
      EIGHT_TIMES(x = (expression);)                 \
    }                                                \
    opaque(x);                                       \
  }

}  // namespace

int main(int argc, char** argv) {
  const long length = argc > 1 ? std::atol(argv[1]) : 10000000;
  const double cycle = nsPerOperation(length, [](long n) {
    long v = 0;
    for (long i = 0; i < n; ++i) asm volatile(EIGHT_TIMES("add $1, %0\n\t") : "+r"(v));
  });
  struct Measured {
    const char* name;
    double ns;
  };
  // The operand of each chain keeps x normal and within a factor of two of
  // where it starts over the whole run.
  constexpr double kTiny = 1e-12, kFactor = 1.0000000001;
  const Measured measured[] = {
      {"add", nsPerOperation(length,
                             [](long n) {
                               constexpr double kOperand = kTiny;
                               CHAIN(x + k)(n);
                             })},
      {"subtract", nsPerOperation(length,
                                  [](long n) {
                                    constexpr double kOperand = kTiny;
                                    CHAIN(x - k)(n);
                                  })},
      {"multiply", nsPerOperation(length,
                                  [](long n) {
                                    constexpr double kOperand = kFactor;
                                    CHAIN(x * k)(n);
                                  })},
      {"divide", nsPerOperation(length,
                                [](long n) {
                                  constexpr double kOperand = kFactor;
                                  CHAIN(x / k)(n);
                                })},
      {"add-round", nsPerOperation(length,
                                   [](long n) {
                                     constexpr double kOperand = kTiny;
                                     CHAIN(addRoundedToBinary64(x, k))(n);
                                   })},
      {"divide-round", nsPerOperation(length,
                                      [](long n) {
                                        constexpr double kOperand = kFactor;
                                        CHAIN(divideRoundedToBinary64(x, k))(n);
                                      })},
      // Round to binary64 and widen back: an add in front keeps the
      // rounding from being a no-op; the add's own latency is taken off below.
      {"add+round", nsPerOperation(length,
                                   [](long n) {
                                     constexpr double kOperand = kTiny;
                                     CHAIN((x + k).roundedToBinary64())(n);
                                   })},
      {"abs", nsPerOperation(length,
                             [](long n) {
                               constexpr double kOperand = kTiny;
                               CHAIN((x + k).abs())(n);
                             })},
  };
  for (const Measured& m : measured) std::printf("%-14s %6.2f ns %6.1f cycles\n", m.name, m.ns, m.ns / cycle);
  std::printf("clock %.3f GHz\n", 1.0 / cycle);
}
