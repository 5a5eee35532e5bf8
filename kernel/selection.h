#pragma once
// Selection functions: each returns one of its binary64 arguments unchanged.
// A tie goes to the second operand of the pairwise rule, which is visible only
// for +0.0 against -0.0. A comparison with a NaN is false, so max2 then
// returns q and min2 returns p.

namespace kernel {

constexpr double max2(double p, double q) { return p > q ? p : q; }
constexpr double min2(double p, double q) { return p >= q ? q : p; }

constexpr double max3(double p, double q, double r) { return max2(max2(p, q), r); }
constexpr double min3(double p, double q, double r) { return min2(min2(p, q), r); }

constexpr double max4(double p, double q, double r, double s) { return max2(max2(p, q), max2(r, s)); }
constexpr double min4(double p, double q, double r, double s) { return min2(min2(p, q), min2(r, s)); }

}  // namespace kernel
