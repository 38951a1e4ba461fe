// SPDX-License-Identifier: Apache-2.0
// wordcrypt::Number: a signed arbitrary-precision integer that owns its
// BigNum number and reports misuse as exceptions.
//
// A Number owns at most one live BigNum::BN, released by its destructor. A
// Number default-made, moved from or released holds none and has the value
// 0: every operation takes it as zero and none throws for it (handle() and
// release() give it a zero record first). The first Number given a record
// (or the first call below) starts BigNum and Primes, which seeds the random
// generator from the time of day.
//
// Values and signs follow the module's rules (bignum/bignum.hpp) for + - * /
// %: division truncates toward zero and the remainder takes the dividend's
// sign. The bit operations (& | ^ ~, >>, the bit accessors) act on the
// two's-complement value of infinite width, as GMP's mpz functions do: -1 has
// every bit set, and >> rounds toward minus infinity. Where the layer's rule
// differs from the module's, the contract below says so; each difference
// turns what the module would treat as valid but surprising, or would stop
// the process for, into an exception raised before the module is called, so
// a caller can recover. An exhausted heap inside any call below throws
// std::bad_alloc (the module would stop the process with its report); the
// numbers the call had made are released first, the operands and the target
// of an assignment keep their values, and live_numbers() is as before the
// call.
//
// Built-in integers: every operator also takes any built-in integer type
// (bool excepted) on either side, without making a Number for it (a + 1,
// 5 < a, x *= 3, 2 - a): an operator with an integer operand makes only its
// result, and a compound operator makes no more than its operator does.
//
// Zero with the negative flag: some module operations give a zero whose sign
// flag is set ((-5) + 5, 0 x (-3), text "-0"). A Number reads such a zero as
// the value 0 everywhere: it equals every other zero, orders as 0, hashes as
// 0 and prints as "0" (the module writes "-0" and its Cmp orders it below
// +0). The flag itself is kept, since the module's sign rules pass it on;
// release() hands it out as it is.
//
// Threads: different Numbers may be used on different threads at once, and
// one Number may be read by any number of threads at once: every const
// member function and every operator or function below that takes the
// Number by const reference only reads it (handle() excepted, which lends
// the record to module calls). A Number being changed (assigned, ++, +=,
// set_bit, swap, read from a stream) must not be used by another thread at
// the same time.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/export.hpp"

WORDCRYPT_PUBLIC_BEGIN

namespace wordcrypt {

// The built-in integer types the operators take: every integral type but
// bool.
template <class T>
concept BuiltinInteger = std::integral<T> && !std::same_as<T, bool>;

class Number {
public:
    // Zero (without a record; no allocation).
    Number() noexcept : handle_(nullptr) {}
    // The value of `value`, for every signed and unsigned integer type up to
    // 64 bits. Implicit, so that a Number parameter takes an integer.
    template <BuiltinInteger T>
    Number(T value) : handle_(nullptr) {
        setValue(magnitudeOf(value), isNegative(value));
    }

    Number(const Number& other);
    // The moved-from Number holds zero.
    Number(Number&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Number& operator=(const Number& other);
    // The moved-from Number holds zero (or, for a self-move, the value).
    Number& operator=(Number&& other) noexcept {
        if (this != &other) {
            BigNum::Discard(handle_);
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    ~Number() {
        if (handle_ != nullptr) BigNum::Discard(handle_);
    }

    // ---- Text, bytes, built-in values --------------------------------------

    // The number of `text` in `base`: an optional "+" or "-", then one or
    // more digits of the base, nothing else (no blanks). Bases 2 to 36 take
    // the digits 0-9 and the letters a-z in either case as 10 to 35. Base 0
    // reads the base from a prefix after the sign, as GMP's mpz_set_str:
    // "0x" or "0X" hexadecimal, "0b" or "0B" binary, another leading "0"
    // octal, otherwise decimal. Throws std::invalid_argument for another base
    // or any other text. "-0" is a flagged zero.
    static Number from_string(std::string_view text, int base = 10);
    // The text in `base` (2 to 36): "-" for a negative value, then the digits
    // without leading zeros, letters in upper case unless `uppercase` is
    // false; zero is "0" whatever its flag. Throws std::invalid_argument for
    // another base.
    std::string to_string(int base = 10, bool uppercase = true) const;

    // The non-negative number of the bytes (an unsigned magnitude), most
    // significant first for std::endian::big, least significant first for
    // std::endian::little; no bytes give 0.
    static Number from_bytes(std::span<const std::uint8_t> bytes, std::endian order = std::endian::big);
    // The bytes of the magnitude (the sign is dropped) in that order: as few
    // as hold it (none for zero) or exactly `width`, padded with zeros on the
    // significant side. Throws std::length_error when width is not 0 and
    // below the bytes the magnitude needs.
    std::vector<std::uint8_t> to_bytes(std::endian order = std::endian::big, std::size_t width = 0) const;

    // True when the value lies in the range of T.
    template <BuiltinInteger T>
    bool fits() const noexcept {
        return fitsDigits(std::is_signed_v<T>, static_cast<unsigned>(std::numeric_limits<T>::digits));
    }
    // The value as T; throws std::range_error when it does not fit.
    template <BuiltinInteger T>
    T to() const {
        if (!fits<T>()) throw std::range_error("wordcrypt::Number::to: the value does not fit the type");
        const std::uint64_t low = low64();
        return static_cast<T>(sign() < 0 ? 0 - low : low);
    }
    // The value rounded to the nearest double, ties to even (every value
    // within the range of double rounds correctly; beyond it, that is from
    // 2^1024 - 2^970 on in magnitude, the result is an infinity of the sign).
    double to_double() const noexcept;

    // ---- Random numbers, the module's handles -----------------------------

    // A new non-negative number of exactly `words` 32-bit words, each drawn
    // from the generator (BigNum::Rand). Throws std::invalid_argument for 0.
    static Number random(std::uint32_t words);
    // A random probable prime of at most `words` words (Primes::RandomPrime).
    // Throws std::invalid_argument for 0.
    static Number random_prime(std::uint32_t words);

    // Takes over `handle`, a live number from the module interface in normal
    // form; the caller must not use or release it afterwards. Throws
    // std::invalid_argument for nullptr.
    static Number adopt(BigNum::BN handle);
    // Gives the number up to the caller, who releases it with
    // BigNum::Discard (a new zero when the Number holds no record); the
    // Number holds zero afterwards.
    BigNum::BN release();
    // The number, lent for a module call; it stays owned by this Number. A
    // Number without a record is given a zero record first, so this is not a
    // reading call in the sense of the thread contract.
    BigNum::BN handle() const;
    // True when the Number holds no record (its value is then 0).
    bool empty() const noexcept { return handle_ == nullptr; }

    // ---- Properties --------------------------------------------------------

    // Significant bits of the magnitude: 0 for zero, 33 for -2^32.
    std::uint32_t bit_length() const noexcept;
    // The lowest bit of the magnitude (-3 is odd).
    bool is_odd() const noexcept;
    // -1, 0 or +1 by value.
    int sign() const noexcept;
    // True unless the value is 0.
    explicit operator bool() const noexcept { return sign() != 0; }

    // Bit `bit` of the two's-complement value (true for every high bit of a
    // negative value).
    bool test_bit(std::uint64_t bit) const noexcept;
    // Sets or clears bit `bit` of the two's-complement value: the value
    // changes by +2^bit or -2^bit when the bit changes. Throws
    // std::length_error when the result would exceed the module's largest
    // number (2^28 words).
    void set_bit(std::uint64_t bit);
    void clear_bit(std::uint64_t bit);
    // The number of set bits; the largest std::uint64_t for a negative value,
    // which has infinitely many (as GMP's mpz_popcount).
    std::uint64_t popcount() const noexcept;
    // The index of the lowest set bit (the same for x and -x); the largest
    // std::uint64_t for zero (as GMP's mpz_scan1 from bit 0).
    std::uint64_t trailing_zeros() const noexcept;

    // this^exponent reduced modulo |modulus| by the remainder rule of %: a
    // negative base with an odd exponent gives a result in (-|modulus|, 0];
    // a modulus of magnitude 1 gives 0, an exponent 0 gives 1 otherwise.
    // Throws std::domain_error for a zero modulus (the module would return
    // the exact power) and for a negative exponent (the module would use its
    // magnitude; use inverse for that).
    Number pow_mod(const Number& exponent, const Number& modulus) const;

    // The Baillie-PSW test (trial division by the primes up to 1223, the
    // strong test to base 2, the strong Lucas test with Selfridge's
    // parameters; no composite is known to pass it) followed by `reps`
    // Miller-Rabin rounds with bases in [2, n - 2] drawn from a generator
    // seeded with the number itself (the answer for a value never varies).
    // False for every value below 2; exact (no probable answer) below
    // 1229^2. Unlike GMP's mpz_probab_prime_p, negative values are not
    // primes here, and all `reps` rounds follow the Baillie-PSW test.
    bool is_probable_prime(unsigned reps = 25) const;

    void swap(Number& other) noexcept { std::swap(handle_, other.handle_); }

    // ---- Arithmetic --------------------------------------------------------

    // Sum, difference and product by the module's rules. / and % divide
    // truncating toward zero, the remainder with the dividend's sign; both
    // throw std::domain_error for a zero divisor (the module's Divide gives a
    // quotient 0 and the dividend as remainder).
    friend WORDCRYPT_EXPORT Number operator+(const Number& a, const Number& b);
    friend WORDCRYPT_EXPORT Number operator-(const Number& a, const Number& b);
    friend WORDCRYPT_EXPORT Number operator*(const Number& a, const Number& b);
    friend WORDCRYPT_EXPORT Number operator/(const Number& a, const Number& b);
    friend WORDCRYPT_EXPORT Number operator%(const Number& a, const Number& b);
    // The negation (flips the flag, so -Number(0) is a flagged zero).
    friend WORDCRYPT_EXPORT Number operator-(const Number& a);
    // A copy.
    friend Number operator+(const Number& a) { return a; }
    // Two's complement of infinite width: ~a = -a - 1.
    friend WORDCRYPT_EXPORT Number operator&(const Number& a, const Number& b);
    friend WORDCRYPT_EXPORT Number operator|(const Number& a, const Number& b);
    friend WORDCRYPT_EXPORT Number operator^(const Number& a, const Number& b);
    friend WORDCRYPT_EXPORT Number operator~(const Number& a);

    // a x 2^bits, and floor(a / 2^bits) (-1 >> k is -1, -5 >> 1 is -3).
    // Throw std::invalid_argument for a negative count; << throws
    // std::length_error when the result would exceed 2^28 words.
    template <BuiltinInteger T>
    friend Number operator<<(const Number& a, T bits) {
        return shiftLeft(a, shiftCount(bits));
    }
    template <BuiltinInteger T>
    friend Number operator>>(const Number& a, T bits) {
        return shiftRight(a, shiftCount(bits));
    }

    // The value and flag of *this = *this + b (- b), written into this
    // Number's own record when it has room for the result: then nothing is
    // made or released.
    Number& operator+=(const Number& b);
    Number& operator-=(const Number& b);
    Number& operator*=(const Number& b) { return *this = *this * b; }
    Number& operator/=(const Number& b) { return *this = *this / b; }
    Number& operator%=(const Number& b) { return *this = *this % b; }
    Number& operator&=(const Number& b) { return *this = *this & b; }
    Number& operator|=(const Number& b) { return *this = *this | b; }
    Number& operator^=(const Number& b) { return *this = *this ^ b; }
    template <BuiltinInteger T>
    Number& operator<<=(T bits) {
        return *this = *this << bits;
    }
    template <BuiltinInteger T>
    Number& operator>>=(T bits) {
        return *this = *this >> bits;
    }

    // In place, by the module's Incr and Decr.
    Number& operator++();
    Number& operator--();
    Number operator++(int) {
        Number before = *this;
        ++*this;
        return before;
    }
    Number operator--(int) {
        Number before = *this;
        --*this;
        return before;
    }

    // By value; every zero equals every other.
    friend WORDCRYPT_EXPORT bool operator==(const Number& a, const Number& b) noexcept;
    friend WORDCRYPT_EXPORT std::strong_ordering operator<=>(const Number& a, const Number& b) noexcept;

    // ---- The same with a built-in integer on either side ---------------------

    template <BuiltinInteger T>
    friend Number operator+(const Number& a, T b) { return mixed(Op::Add, a, small(b), false); }
    template <BuiltinInteger T>
    friend Number operator+(T a, const Number& b) { return mixed(Op::Add, b, small(a), false); }
    template <BuiltinInteger T>
    friend Number operator-(const Number& a, T b) { return mixed(Op::Sub, a, small(b), false); }
    template <BuiltinInteger T>
    friend Number operator-(T a, const Number& b) { return mixed(Op::Sub, b, small(a), true); }
    template <BuiltinInteger T>
    friend Number operator*(const Number& a, T b) { return mixed(Op::Mul, a, small(b), false); }
    template <BuiltinInteger T>
    friend Number operator*(T a, const Number& b) { return mixed(Op::Mul, b, small(a), false); }
    template <BuiltinInteger T>
    friend Number operator/(const Number& a, T b) { return mixed(Op::Div, a, small(b), false); }
    template <BuiltinInteger T>
    friend Number operator/(T a, const Number& b) { return mixed(Op::Div, b, small(a), true); }
    template <BuiltinInteger T>
    friend Number operator%(const Number& a, T b) { return mixed(Op::Rem, a, small(b), false); }
    template <BuiltinInteger T>
    friend Number operator%(T a, const Number& b) { return mixed(Op::Rem, b, small(a), true); }
    template <BuiltinInteger T>
    friend Number operator&(const Number& a, T b) { return mixed(Op::And, a, small(b), false); }
    template <BuiltinInteger T>
    friend Number operator&(T a, const Number& b) { return mixed(Op::And, b, small(a), false); }
    template <BuiltinInteger T>
    friend Number operator|(const Number& a, T b) { return mixed(Op::Or, a, small(b), false); }
    template <BuiltinInteger T>
    friend Number operator|(T a, const Number& b) { return mixed(Op::Or, b, small(a), false); }
    template <BuiltinInteger T>
    friend Number operator^(const Number& a, T b) { return mixed(Op::Xor, a, small(b), false); }
    template <BuiltinInteger T>
    friend Number operator^(T a, const Number& b) { return mixed(Op::Xor, b, small(a), false); }

    template <BuiltinInteger T>
    Number& operator+=(T b) { return *this = *this + b; }
    template <BuiltinInteger T>
    Number& operator-=(T b) { return *this = *this - b; }
    template <BuiltinInteger T>
    Number& operator*=(T b) { return *this = *this * b; }
    template <BuiltinInteger T>
    Number& operator/=(T b) { return *this = *this / b; }
    template <BuiltinInteger T>
    Number& operator%=(T b) { return *this = *this % b; }
    template <BuiltinInteger T>
    Number& operator&=(T b) { return *this = *this & b; }
    template <BuiltinInteger T>
    Number& operator|=(T b) { return *this = *this | b; }
    template <BuiltinInteger T>
    Number& operator^=(T b) { return *this = *this ^ b; }

    template <BuiltinInteger T>
    friend bool operator==(const Number& a, T b) noexcept {
        return compareSmall(a, small(b)) == 0;
    }
    template <BuiltinInteger T>
    friend std::strong_ordering operator<=>(const Number& a, T b) noexcept {
        return compareSmall(a, small(b)) <=> 0;
    }

private:
    // A built-in integer as magnitude and sign.
    struct Small {
        std::uint64_t magnitude;
        bool negative;
    };
    enum class Op { Add, Sub, Mul, Div, Rem, And, Or, Xor };

    template <BuiltinInteger T>
    static constexpr bool isNegative(T value) {
        if constexpr (std::is_signed_v<T>) {
            return value < 0;
        } else {
            return false;
        }
    }
    template <BuiltinInteger T>
    static constexpr std::uint64_t magnitudeOf(T value) {
        // Negating in unsigned arithmetic gives 2^63 for the most negative
        // 64-bit value.
        const auto bits = static_cast<std::uint64_t>(value);
        return isNegative(value) ? 0 - bits : bits;
    }
    template <BuiltinInteger T>
    static constexpr Small small(T value) {
        return {magnitudeOf(value), isNegative(value)};
    }
    template <BuiltinInteger T>
    static std::uint64_t shiftCount(T bits) {
        if (isNegative(bits)) throw std::invalid_argument("wordcrypt::Number: negative shift count");
        return static_cast<std::uint64_t>(bits);
    }

    // a op b, or b op a when `smallFirst`.
    static Number mixed(Op op, const Number& a, Small b, bool smallFirst);
    static int compareSmall(const Number& a, Small b) noexcept;
    static Number shiftLeft(const Number& a, std::uint64_t bits);
    static Number shiftRight(const Number& a, std::uint64_t bits);
    bool fitsDigits(bool isSigned, unsigned digits) const noexcept;
    // The low 64 bits of the magnitude.
    std::uint64_t low64() const noexcept;

    struct Adopted {};
    Number(Adopted, BigNum::BN handle) noexcept : handle_(handle) {}
    void setValue(std::uint64_t magnitude, bool negative);
    // The record, made (a zero) first when there is none.
    BigNum::BN own();
    // += and -=.
    Number& addInPlace(const Number& b, bool subtract);

    // mutable: handle() gives a Number without a record one.
    mutable BigNum::BN handle_;

    friend struct NumberAccess;
};

inline void swap(Number& a, Number& b) noexcept { a.swap(b); }

// ---- Number theory ------------------------------------------------------------

// |a|.
Number abs(const Number& a);
// The greatest common divisor of |a| and |b| (gcd(0, 0) = 0).
Number gcd(const Number& a, const Number& b);
// The least common multiple of |a| and |b|, 0 when either is 0.
Number lcm(const Number& a, const Number& b);

// g = gcd(a, b) and Bezout coefficients with a s + b t = g, normalised as
// GMP's mpz_gcdext: |s| < |b| / (2g) and |t| < |a| / (2g), except that
// s = 0 and t = sgn(b) when |b| divides |a| (a = 0 included, b != 0), and
// s = sgn(a), t = 0 when b = 0 (all zero for a = b = 0).
struct GcdExtResult {
    Number g;
    Number s;
    Number t;
};
GcdExtResult gcdext(const Number& a, const Number& b);

// The x in [0, |m|) with a x = 1 modulo |m|. Throws std::domain_error when
// gcd(a, m) != 1 or m = 0 (for |m| = 1 the inverse is 0).
Number inverse(const Number& a, const Number& m);

// base^exponent exactly (0^0 = 1). Throws std::length_error when the bit
// length of |base| times the exponent exceeds 2^33 (the module's largest
// number has 2^28 words).
Number pow(const Number& base, std::uint64_t exponent);

// floor(sqrt(a)), and with it a - root^2. Throw std::domain_error for a
// negative a.
Number sqrt(const Number& a);
struct SqrtRemResult {
    Number root;
    Number remainder;
};
SqrtRemResult sqrtrem(const Number& a);
// The integer part of the n-th root, truncated toward zero (as GMP's
// mpz_root). Throws std::domain_error for n = 0 and for an even n with a
// negative x.
Number root(const Number& x, std::uint64_t n);
// True when a = x^2 for an integer x (false for negative a).
bool is_perfect_square(const Number& a);

// The Jacobi symbol (a/n): -1, 0 or +1. Throws std::domain_error unless n is
// odd and positive.
int jacobi(const Number& a, const Number& n);
// The Kronecker symbol (a/n), for every a and n.
int kronecker(const Number& a, const Number& n);

// The smallest probable prime above n (by is_probable_prime(reps)); 2 for
// every n below 2.
Number next_prime(const Number& n, unsigned reps = 25);

// ---- Streams and literals ---------------------------------------------------------

// Writes the value in the stream's base (std::dec, std::hex, std::oct), a
// negative one as "-" and its magnitude (where the stream writes a built-in
// negative integer in hex or octal as its two's complement), with "0x" /
// "0X" or "0" before non-zero digits under std::showbase, upper-case digits
// and prefix under std::uppercase, "+" before a non-negative value under
// std::showpos, and the field width with its fill and its adjustment (left,
// right, internal: between sign or prefix and digits).
std::ostream& operator<<(std::ostream& out, const Number& a);
// Reads an optional sign and digits of the stream's base (with the flags of
// std::hex an optional "0x" / "0X" prefix; with no base flag, the prefixes
// of base 0 as for from_string), after blanks unless std::noskipws. Sets
// failbit, leaving `a` unchanged, when no digit follows.
std::istream& operator>>(std::istream& in, Number& a);

// The numbers alive in the whole process (made through Number or the module
// interface) and the bytes charged to them: the counts that
// BigNum::ShowBNUsage writes. Starts BigNum when nothing has yet.
std::uint32_t live_numbers();
std::uint32_t live_bytes();

namespace literals {
// 123_n, 0x7F_n, 0b101_n, 0777_n (octal), digit separators allowed:
// a Number of the literal's value, of any length.
Number operator""_n(const char* literal);
}  // namespace literals

}  // namespace wordcrypt

// By value: equal Numbers (every zero included) hash alike.
template <>
struct std::hash<wordcrypt::Number> {
    std::size_t operator()(const wordcrypt::Number& a) const noexcept;
};

WORDCRYPT_PUBLIC_END
