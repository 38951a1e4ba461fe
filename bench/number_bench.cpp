// SPDX-License-Identifier: Apache-2.0
// Number's integer interface against gmpxx's mpz_class doing the same, at
// 256 and 2048 bits (primality at 512 and 2048), registered in pairs so that
// ours and GMP's run one after the other. Each loop assigns its result to a
// variable kept across iterations, as a program would; every result is
// checked against GMP's. Names: Number/<ours|gmp>/<operation>_<bits>.
#include <gmpxx.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/common.hpp"
#include "wordcrypt/wordcrypt.hpp"

namespace wordcrypt::bench {
namespace {

// The same random values in both forms.
struct Values {
    explicit Values(std::uint32_t bits)
        : hexA(RandomHex(bits, 41000 + bits)),
          hexB(RandomHex(bits, 42000 + bits)),
          a(Number::from_string(hexA, 16)),
          b(Number::from_string(hexB, 16)),
          // An odd modulus, so that inverses exist for most a.
          m(b | 1),
          ga(hexA, 16),
          gb(hexB, 16),
          gm(m.to_string(16), 16) {}
    // Members are initialised in the order declared here, not in that of the constructor's list.
    // The texts must come before the numbers read from them, b before m, and m before gm, which is
    // read from m's text so that both sides use the same modulus.
    std::string hexA, hexB;
    Number a, b, m;
    mpz_class ga, gb, gm;
};

std::string Hex(const Number& x) { return x.to_string(16); }
std::string Hex(const mpz_class& x) { return HexOf(x.get_mpz_t()); }

void Pair(const Plan& plan, const std::string& op, std::function<std::string()> ours,
          std::function<std::string()> gmp, double minTime = 0.1) {
    // The expected text comes from one call of gmp while registering. A function with side effects
    // has therefore already run once before its timed loop starts.
    const auto want = std::make_shared<std::string>(gmp());
    const std::string oursName = "Number/ours/" + op;
    const std::string gmpName = "Number/gmp/" + op;
    Timed(benchmark::RegisterBenchmark(oursName.c_str(),
                                       [ours, want](benchmark::State& state) {
                                           std::string got;
                                           // The meter spans the loop alone: it starts after got
                                           // exists and reports before CheckEqual, so allocations
                                           // made by the check are not counted. Building the
                                           // returned string is part of what is measured.
                                           const AllocationMeter meter;
                                           for (auto _ : state) got = ours();
                                           meter.Report(state);
                                           CheckEqual(state, got, *want);
                                       }),
          plan, minTime)
        ->Unit(benchmark::kNanosecond);
    Timed(benchmark::RegisterBenchmark(gmpName.c_str(),
                                       [gmp, want](benchmark::State& state) {
                                           std::string got;
                                           for (auto _ : state) got = gmp();
                                           CheckEqual(state, got, *want);
                                       }),
          plan, minTime)
        ->Unit(benchmark::kNanosecond);
}

// A loop body whose result (kept in `r`) is turned into text only when the
// benchmark checks it: `compute` runs every iteration, `text` once.
template <class T, class F>
std::function<std::string()> Kept(F compute) {
    // Copies of the returned function share r through the pointer, so each call assigns to the
    // same variable and can reuse what it holds. The returned string stays empty and costs next to
    // nothing; the values themselves are compared in Compare, before the function is handed to
    // Pair.
    auto r = std::make_shared<T>();
    return [r, compute]() -> std::string {
        *r = compute();
        benchmark::DoNotOptimize(r.get());
        return {};
    };
}

// Registers op: ours computes a Number, GMP an mpz_class; both results are
// compared once before the timed runs.
template <class Ours, class Gmp>
void Compare(const Plan& plan, const std::string& op, Ours ours, Gmp gmp) {
    // Each side is computed once here and compared as hex text. On a mismatch the pair below
    // returns two different fixed words, so CheckEqual fails in the benchmark of ours while GMP's,
    // compared with its own word, passes.
    if (Hex(ours()) != Hex(mpz_class(gmp()))) {
        // Registered anyway, with the mismatch shown as the benchmark's error.
        Pair(
            plan, op, [] { return std::string("ours"); }, [] { return std::string("gmp"); });
        return;
    }
    Pair(plan, op, Kept<Number>(ours), Kept<mpz_class>([gmp] { return mpz_class(gmp()); }));
}

void RegisterSize(const Plan& plan, std::uint32_t bits) {
    const auto v = std::make_shared<const Values>(bits);
    const std::string n = "_" + std::to_string(bits);
    Compare(plan, "gcd" + n, [v] { return gcd(v->a, v->b); }, [v] { return gcd(v->ga, v->gb); });
    Compare(plan, "lcm" + n, [v] { return lcm(v->a, v->b); }, [v] { return lcm(v->ga, v->gb); });
    // Only the coefficient s is compared, and it is not unique: for 3 and 5 both s = 2 and s = -3
    // belong to a valid pair. The check therefore holds only if ours picks the same one as GMP,
    // which takes the small one, here 2.
    Compare(
        plan, "gcdext" + n, [v] { return gcdext(v->a, v->b).s; },
        [v] {
            mpz_class g, s, t;
            mpz_gcdext(g.get_mpz_t(), s.get_mpz_t(), t.get_mpz_t(), v->ga.get_mpz_t(), v->gb.get_mpz_t());
            return s;
        });
    // mpz_invert gives the inverse between 0 and m - 1, so ours has to return that residue: for 3
    // modulo 7 it is 5, not -2.
    Compare(
        plan, "inverse" + n, [v] { return inverse(v->a, v->m); },
        [v] {
            mpz_class r;
            mpz_invert(r.get_mpz_t(), v->ga.get_mpz_t(), v->gm.get_mpz_t());
            return r;
        });
    Compare(plan, "sqrt" + n, [v] { return sqrt(v->a); }, [v] { return mpz_class(sqrt(v->ga)); });
    Compare(
        plan, "root3" + n, [v] { return root(v->a, 3); },
        [v] {
            mpz_class r;
            mpz_root(r.get_mpz_t(), v->ga.get_mpz_t(), 3);
            return r;
        });
    // A base of bits / 8 bits to the 8th power: a result of about `bits` bits.
    const auto base = std::make_shared<const Number>(v->a >> (bits - bits / 8));
    // The shift keeps the top bits / 8 bits: for 256 bits it is 224 and leaves 32, for 2048 it is
    // 1792 and leaves 256.
    const auto gbase = std::make_shared<const mpz_class>(v->ga >> (bits - bits / 8));
    Compare(
        plan, "pow" + n, [base] { return pow(*base, 8); },
        [gbase] {
            mpz_class r;
            mpz_pow_ui(r.get_mpz_t(), gbase->get_mpz_t(), 8);
            return r;
        });
    // Operators on mpz_class build an expression that refers to its operands; the conversion to
    // mpz_class makes the lambda compute the value before it returns.
    Compare(plan, "and" + n, [v] { return v->a & v->b; }, [v] { return mpz_class(v->ga & v->gb); });
    // The minus binds first, and negative numbers act as endless two's complement: -5 ^ 3 is -8.
    Compare(plan, "xor_negative" + n, [v] { return -v->a ^ v->b; }, [v] { return mpz_class(-v->ga ^ v->gb); });
    Compare(plan, "shift_left" + n, [v] { return v->a << 77; }, [v] { return mpz_class(v->ga << 77); });
    // The shift of a negative number rounds down, not towards zero: -5 >> 1 is -3.
    Compare(plan, "shift_right_negative" + n, [v] { return -v->a >> 77; }, [v] { return mpz_class(-v->ga >> 77); });
    Compare(plan, "add_int" + n, [v] { return v->a + 12345; }, [v] { return mpz_class(v->ga + 12345); });
    Compare(plan, "mul_int" + n, [v] { return v->a * 12345; }, [v] { return mpz_class(v->ga * 12345); });
    Compare(plan, "divide_int" + n, [v] { return v->a / 12345; }, [v] { return mpz_class(v->ga / 12345); });
    // Conversions: bytes both ways (the values only checked once).
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(v->a.to_bytes());
    Pair(
        plan, "to_bytes" + n,
        [v] {
            const std::vector<std::uint8_t> out = v->a.to_bytes();
            benchmark::DoNotOptimize(out.data());
            return std::string(out.empty() ? "empty" : "ok");
        },
        [v] {
            // Bits rounded up to whole bytes: 249 to 256 bits need 32. The export below writes
            // single bytes, the most significant first.
            std::vector<std::uint8_t> out((mpz_sizeinbase(v->ga.get_mpz_t(), 2) + 7) / 8);
            std::size_t count = 0;
            mpz_export(out.data(), &count, 1, 1, 1, 0, v->ga.get_mpz_t());
            benchmark::DoNotOptimize(out.data());
            return count == 0 ? std::string("empty") : std::string("ok");
        });
    // The last byte decides the parity, so the compared word depends on the end of the input only;
    // the rest of the number is not compared here.
    Pair(
        plan, "from_bytes" + n,
        [bytes] {
            const Number x = Number::from_bytes(*bytes);
            benchmark::DoNotOptimize(&x);
            return std::string(x.is_odd() ? "odd" : "even");
        },
        [bytes] {
            mpz_class x;
            mpz_import(x.get_mpz_t(), bytes->size(), 1, 1, 1, 0, bytes->data());
            benchmark::DoNotOptimize(x.get_mpz_t());
            return std::string(mpz_odd_p(x.get_mpz_t()) ? "odd" : "even");
        });
    // A number of 2048 bits lies beyond the range of a double, which ends near 2^1024. The
    // compared word gives only the sign, and infinity counts as positive too.
    Pair(
        plan, "to_double" + n,
        [v] {
            const double d = v->a.to_double();
            benchmark::DoNotOptimize(d);
            return std::string(d > 0 ? "positive" : "other");
        },
        [v] {
            const double d = v->ga.get_d();
            benchmark::DoNotOptimize(d);
            return std::string(d > 0 ? "positive" : "other");
        });
    Pair(
        plan, "kronecker" + n, [v] { return std::to_string(kronecker(v->a, v->m)); },
        [v] { return std::to_string(mpz_kronecker(v->ga.get_mpz_t(), v->gm.get_mpz_t())); });
    Pair(
        plan, "popcount" + n, [v] { return std::to_string(v->a.popcount()); },
        [v] { return std::to_string(mpz_popcount(v->ga.get_mpz_t())); });
    // The whole text is compared, so ours must use lowercase letters for the digits above 9, as
    // get_str does in base 36.
    Pair(
        plan, "to_string_base36" + n, [v] { return v->a.to_string(36, false); }, [v] { return v->ga.get_str(36); });
    const auto text36 = std::make_shared<const std::string>(v->ga.get_str(36));
    Pair(
        plan, "from_string_base36" + n, [text36] { return Number::from_string(*text36, 36).is_odd() ? "odd" : "even"; },
        [text36] { return mpz_odd_p(mpz_class(*text36, 36).get_mpz_t()) ? "odd" : "even"; });
    // A true square makes the answer yes, so the test cannot stop early at a residue that no
    // square has.
    const auto square = std::make_shared<const Number>(v->a * v->a);
    const auto gsquare = std::make_shared<const mpz_class>(v->ga * v->ga);
    Pair(
        plan, "is_perfect_square" + n, [square] { return std::string(is_perfect_square(*square) ? "yes" : "no"); },
        [gsquare] { return std::string(mpz_perfect_square_p(gsquare->get_mpz_t()) != 0 ? "yes" : "no"); });
    Pair(
        plan, "compare_int" + n, [v] { return std::string(v->a > 12345 ? "greater" : "not"); },
        [v] { return std::string(v->ga > 12345 ? "greater" : "not"); });
    Pair(
        plan, "test_bit" + n, [v, bits] { return std::string(v->a.test_bit(bits / 2) ? "1" : "0"); },
        [v, bits] { return std::string(mpz_tstbit(v->ga.get_mpz_t(), bits / 2) != 0 ? "1" : "0"); });
    // A square has an even number of trailing zeros, to which the shift adds 100: an odd a gives
    // 100, an a with one trailing zero gives 102. mpz_scan1 from bit 0 finds the same count as the
    // index of the lowest set bit.
    const auto shifted = std::make_shared<const Number>(*square << 100);
    const auto gshifted = std::make_shared<const mpz_class>(*gsquare << 100);
    Pair(
        plan, "trailing_zeros" + n, [shifted] { return std::to_string(shifted->trailing_zeros()); },
        [gshifted] { return std::to_string(mpz_scan1(gshifted->get_mpz_t(), 0)); });
    // The shift leaves the top 60 bits, which fit in 64 without loss; a number of 256 bits is
    // shifted by 196. The shift is timed on both sides.
    Pair(
        plan, "to_uint64" + n, [v] { return std::to_string((v->a >> (v->a.bit_length() - 60)).to<std::uint64_t>()); },
        [v] {
            const mpz_class top = v->ga >> (mpz_sizeinbase(v->ga.get_mpz_t(), 2) - 60);
            return std::to_string(top.get_ui());
        });
    // In place: ++ on a kept variable.
    const auto counter = std::make_shared<Number>(v->a);
    // These two are copies because the loops change them, while v is shared with the other pairs.
    // They are not reset between runs, so the compared text is a fixed word and not the value.
    const auto gcounter = std::make_shared<mpz_class>(v->ga);
    Pair(
        plan, "increment" + n,
        [counter] {
            ++*counter;
            return std::string("ok");
        },
        [gcounter] {
            ++*gcounter;
            return std::string("ok");
        });
}

void RegisterPrimality(const Plan& plan, std::uint32_t bits) {
    const std::string n = "_" + std::to_string(bits);
    mpz_class p(RandomHex(bits, 43000 + bits), 16);
    mpz_nextprime(p.get_mpz_t(), p.get_mpz_t());
    const auto prime = std::make_shared<const mpz_class>(p);
    const auto ours = std::make_shared<const Number>(Number::from_string(p.get_str(16), 16));
    // A prime: the whole test runs. GMP 6.2 runs Baillie-PSW and then reps - 24
    // Miller-Rabin rounds; ours runs all reps rounds after Baillie-PSW, so the
    // pair with 49 runs the same rounds on both sides.
    for (const int reps : {25, 49}) {
        // Only GMP's count follows reps; ours asks for 25 in both pairs. With 25, GMP runs 25 - 24
        // = 1 Miller-Rabin round, with 49 it runs 25. Its result is 1 or 2 for a prime, hence the
        // test against 0.
        Pair(
            plan, "is_probable_prime_reps" + std::to_string(reps) + n,
            [ours] { return std::string(ours->is_probable_prime(25) ? "prime" : "composite"); },
            [prime, reps] { return std::string(mpz_probab_prime_p(prime->get_mpz_t(), reps) != 0 ? "prime" : "composite"); },
            0.2);
    }
    // One above the prime is an even number and no prime itself, so the search has to go on to the
    // following prime: from 13 it would start at 14 and end at 17.
    const auto start = std::make_shared<const Number>(*ours + 1);
    const auto gstart = std::make_shared<const mpz_class>(p + 1);
    Pair(
        plan, "next_prime" + n, [start] { return next_prime(*start).to_string(16); },
        [gstart] {
            mpz_class r;
            mpz_nextprime(r.get_mpz_t(), gstart->get_mpz_t());
            return Hex(r);
        },
        0.2);
}

}  // namespace

void RegisterNumber(const Plan& plan) {
    // A size must be well above 60 bits, because to_uint64 subtracts 60 from the bit length to get
    // its shift.
    for (const std::uint32_t bits : {256U, 2048U}) RegisterSize(plan, bits);
    for (const std::uint32_t bits : {512U, 2048U}) RegisterPrimality(plan, bits);
}

}  // namespace wordcrypt::bench
