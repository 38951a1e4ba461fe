// SPDX-License-Identifier: Apache-2.0
// wordcrypt::Number: a signed arbitrary-precision integer that owns its
// BigNum number and reports misuse as exceptions.
//
// Every Number owns exactly one live BigNum::BN, released by its destructor,
// except an empty Number: one moved from or released. An empty Number may be
// assigned to, destroyed or tested with empty(); every other use throws
// std::logic_error. The first Number made (or the first call below) starts
// BigNum and Primes, which seeds the random generator from the time of day.
//
// Values and signs follow the module's rules (bignum/bignum.hpp): division
// truncates toward zero and the remainder takes the dividend's sign. Where
// the layer's rule differs from the module's, the contract below says so;
// each difference turns what the module would treat as valid but surprising,
// or would stop the process for, into an exception raised before the module
// is called, so a caller can recover. An exhausted heap inside any call
// below throws std::bad_alloc (the module would stop the process with its
// report); the numbers the call had made are released first, the operands
// and the target of an assignment keep their values, and live_numbers()
// is as before the call.
//
// Zero with the negative flag: some module operations give a zero whose sign
// flag is set ((-5) + 5, 0 x (-3), text "-0"). A Number reads such a zero as
// the value 0 everywhere: it equals every other zero, orders as 0, and prints
// as "0" (the module writes "-0" and its Cmp orders it below +0). The flag
// itself is kept, since the module's sign rules pass it on; release() hands
// it out as it is.
//
// Threads: as for the module, different Numbers may be used on different
// threads at once; one Number must not be used by two threads at once, not
// even for reading (division and printing write the flags of their operands
// for the duration of the call).
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "wordcrypt/bignum/bignum.hpp"

namespace wordcrypt {

class Number {
public:
    // Zero.
    Number();
    // The value of `value`, for every signed and unsigned integer type up to
    // 64 bits. Implicit, so that n + 1 and n == 0 read as arithmetic.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Number(T value) : handle_(nullptr) {
        if constexpr (std::is_signed_v<T>) {
            setSigned(value);
        } else {
            setUnsigned(value);
        }
    }

    Number(const Number& other);
    Number(Number&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Number& operator=(const Number& other);
    Number& operator=(Number&& other) noexcept {
        if (this != &other) {
            BigNum::Discard(handle_);
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    // Inline, with the moves: a moved-from temporary then costs one test.
    ~Number() {
        if (handle_ != nullptr) BigNum::Discard(handle_);
    }

    // The number of `text` in base 10 or 16: an optional "+" or "-", then one
    // or more digits (hex digits in either case; no prefix, no blanks).
    // Throws std::invalid_argument for another base or any other text. The
    // module's decimal reading takes an empty text or a sign alone as zero
    // and ends at a NUL; here both are bad text. "-0" is a flagged zero.
    static Number from_string(std::string_view text, int base = 10);

    // A new non-negative number of exactly `words` 32-bit words, each drawn
    // from the generator (BigNum::Rand). Throws std::invalid_argument for 0.
    static Number random(std::uint32_t words);
    // A random probable prime of at most `words` words (Primes::RandomPrime).
    // Throws std::invalid_argument for 0.
    static Number random_prime(std::uint32_t words);

    // Takes over `handle`, a live number from the module interface; the
    // caller must not use or release it afterwards. Throws
    // std::invalid_argument for nullptr.
    static Number adopt(BigNum::BN handle);
    // Gives the number up to the caller, who releases it with
    // BigNum::Discard; the Number is empty afterwards.
    BigNum::BN release();
    // The number, lent for a module call; it stays owned by this Number.
    BigNum::BN handle() const;
    bool empty() const noexcept { return handle_ == nullptr; }

    // The text in base 10 or 16 ("-" for a negative value, then the digits
    // without leading zeros, hex digits in upper case), of any length; zero
    // is "0" whatever its flag. Throws std::invalid_argument for another
    // base.
    std::string to_string(int base = 10) const;

    // this^exponent reduced modulo |modulus| by the remainder rule of %: a
    // negative base with an odd exponent gives a result in (-|modulus|, 0];
    // a modulus of magnitude 1 gives 0, an exponent 0 gives 1 otherwise.
    // Throws std::domain_error for a zero modulus (the module would return
    // the exact power) and for a negative exponent (the module would use its
    // magnitude; no inverse is computed here).
    Number pow_mod(const Number& exponent, const Number& modulus) const;

    // Significant bits of the magnitude: 0 for zero, 33 for -2^32.
    std::uint32_t bit_length() const;
    // The lowest bit of the magnitude (-3 is odd).
    bool is_odd() const;
    // -1, 0 or +1 by value.
    int sign() const;

    // Sum, difference and product by the module's rules. / and % divide
    // truncating toward zero, the remainder with the dividend's sign; both
    // throw std::domain_error for a zero divisor (the module's Divide gives a
    // quotient 0 and the dividend as remainder).
    friend Number operator+(const Number& a, const Number& b);
    friend Number operator-(const Number& a, const Number& b);
    friend Number operator*(const Number& a, const Number& b);
    friend Number operator/(const Number& a, const Number& b);
    friend Number operator%(const Number& a, const Number& b);
    // The negation (flips the flag, so -Number(0) is a flagged zero).
    friend Number operator-(const Number& a);

    Number& operator+=(const Number& b);
    Number& operator-=(const Number& b);
    Number& operator*=(const Number& b);
    Number& operator/=(const Number& b);
    Number& operator%=(const Number& b);

    // By value; every zero equals every other.
    friend bool operator==(const Number& a, const Number& b);
    friend std::strong_ordering operator<=>(const Number& a, const Number& b);

private:
    struct Adopted {};
    Number(Adopted, BigNum::BN handle) noexcept : handle_(handle) {}
    // The handle; throws std::logic_error for an empty Number.
    BigNum::BN live() const {
        if (handle_ == nullptr) throwEmpty();
        return handle_;
    }
    [[noreturn]] static void throwEmpty();
    void setSigned(std::int64_t value);
    void setUnsigned(std::uint64_t value);

    BigNum::BN handle_;
};

// The numbers alive in the whole process (made through Number or the module
// interface) and the bytes charged to them: the counts that
// BigNum::ShowBNUsage writes. Starts BigNum when nothing has yet.
std::uint32_t live_numbers();
std::uint32_t live_bytes();

}  // namespace wordcrypt
