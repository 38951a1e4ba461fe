// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/number.hpp"

#include <charconv>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <utility>

#include "wordcrypt/bignum/divide_keep.hpp"
#include "wordcrypt/bignum/throw_internal.hpp"
#include "wordcrypt/cxx/cxx_internal.hpp"
#include "wordcrypt/primes/primes.hpp"

namespace wordcrypt {

using namespace BigNum;

namespace {

bool isDigit(char c, int base) {
    if (c >= '0' && c <= '9') return true;
    return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

void checkBase(int base) {
    if (base != 10 && base != 16) throw std::invalid_argument("wordcrypt::Number: base must be 10 or 16");
}

// An optional sign, then at least one digit and nothing else.
bool isNumberText(std::string_view text, int base) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (const char c : text)
        if (!isDigit(c, base)) return false;
    return true;
}

// The text with its terminator, as FromHex reads a character array.
BN fromHexText(std::string_view text) {
    const std::string terminated(text);
    return FromHex(std::span<const char>(terminated.c_str(), terminated.size() + 1));
}

// A copy of the number (nullptr for none).
BN copyOf(BN handle) {
    const ThrowOnExhaustion guard;
    return handle == nullptr ? nullptr : CopyBN(handle);
}

void checkDivisor(BN divisor) {
    if (IsZero(divisor)) throw std::domain_error("wordcrypt::Number: division by zero");
}

}  // namespace

Number::Number() : handle_(nullptr) {
    cxx::StartNumbers();
    const ThrowOnExhaustion guard;
    handle_ = MakeBignum(0);
}

void Number::setSigned(std::int64_t value) {
    cxx::StartNumbers();
    const ThrowOnExhaustion guard;
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        handle_ = MakeBignum(static_cast<std::int32_t>(value));
        return;
    }
    // Two words: through the hex text, "-" and up to 16 digits.
    char text[18];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, 16);
    handle_ = fromHexText(std::string_view(text, static_cast<std::size_t>(end.ptr - text)));
}

void Number::setUnsigned(std::uint64_t value) {
    if (value <= std::uint64_t{std::numeric_limits<std::int32_t>::max()}) {
        setSigned(static_cast<std::int64_t>(value));
        return;
    }
    cxx::StartNumbers();
    const ThrowOnExhaustion guard;
    char text[16];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, 16);
    handle_ = fromHexText(std::string_view(text, static_cast<std::size_t>(end.ptr - text)));
}

Number::Number(const Number& other) : handle_(copyOf(other.handle_)) {}

Number& Number::operator=(const Number& other) {
    if (this != &other) {
        BN copy = copyOf(other.handle_);
        Discard(handle_);
        handle_ = copy;
    }
    return *this;
}

void Number::throwEmpty() {
    throw std::logic_error("wordcrypt::Number: used while empty (moved from or released)");
}

Number Number::from_string(std::string_view text, int base) {
    checkBase(base);
    if (!isNumberText(text, base)) throw std::invalid_argument("wordcrypt::Number: not a number in base " + std::to_string(base));
    cxx::StartNumbers();
    const ThrowOnExhaustion guard;
    if (base == 16) return {Adopted{}, fromHexText(text)};
    return {Adopted{}, FromDecimal(std::span<const char>(text.data(), text.size()))};
}

Number Number::random(std::uint32_t words) {
    if (words == 0) throw std::invalid_argument("wordcrypt::Number::random: no words");
    cxx::StartNumbers();
    const ThrowOnExhaustion guard;
    return {Adopted{}, Rand(words)};
}

Number Number::random_prime(std::uint32_t words) {
    if (words == 0) throw std::invalid_argument("wordcrypt::Number::random_prime: no words");
    cxx::StartNumbers();
    const ThrowOnExhaustion guard;
    return {Adopted{}, Primes::RandomPrime(words)};
}

Number Number::adopt(BN handle) {
    if (handle == nullptr) throw std::invalid_argument("wordcrypt::Number::adopt: nullptr");
    return {Adopted{}, handle};
}

BN Number::release() { return std::exchange(handle_, nullptr); }

BN Number::handle() const { return live(); }

std::string Number::to_string(int base) const {
    checkBase(base);
    const BN a = live();
    if (IsZero(a)) return "0";
    const ThrowOnExhaustion guard;

    // Nbits leaves the number pruned, so it has max(1, ceil(bits / 32))
    // words; room for the sign and the terminator besides the digits.
    const std::uint32_t bits = Nbits(a);
    std::string text;
    if (base == 16) {
        const std::uint32_t words = (bits + 31) / 32;
        text.resize(8 * std::size_t{words} + 2);
        ToHex(a, text, static_cast<std::uint32_t>(text.size()));
    } else {
        // Fewer than one decimal digit per 3 bits (log10 2 < 1/3).
        text.resize(bits / 3 + 3);
        ToDecimal(a, text);
    }
    text.resize(std::strlen(text.c_str()));
    return text;
}

Number Number::pow_mod(const Number& exponent, const Number& modulus) const {
    const BN base = live();
    const BN e = exponent.live();
    const BN m = modulus.live();
    if (IsZero(m)) throw std::domain_error("wordcrypt::Number::pow_mod: zero modulus");
    if (Sign(e) < 0) throw std::domain_error("wordcrypt::Number::pow_mod: negative exponent");
    const ThrowOnExhaustion guard;
    return {Adopted{}, ModularPower(base, e, m)};
}

std::uint32_t Number::bit_length() const { return Nbits(live()); }

bool Number::is_odd() const { return IsOdd(live()); }

int Number::sign() const { return Sign(live()); }

Number operator+(const Number& a, const Number& b) {
    const ThrowOnExhaustion guard;
    return {Number::Adopted{}, Sum(a.live(), b.live())};
}

Number operator-(const Number& a, const Number& b) {
    const ThrowOnExhaustion guard;
    return {Number::Adopted{}, Diff(a.live(), b.live())};
}

Number operator*(const Number& a, const Number& b) {
    const ThrowOnExhaustion guard;
    return {Number::Adopted{}, Prod(a.live(), b.live())};
}

Number operator/(const Number& a, const Number& b) {
    const BN dividend = a.live();
    const BN divisor = b.live();
    checkDivisor(divisor);
    const ThrowOnExhaustion guard;
    return {Number::Adopted{}, DivideKeepQuotient(dividend, divisor)};
}

Number operator%(const Number& a, const Number& b) {
    const BN dividend = a.live();
    const BN divisor = b.live();
    checkDivisor(divisor);
    const ThrowOnExhaustion guard;
    return {Number::Adopted{}, DivideKeepRemainder(dividend, divisor)};
}

Number operator-(const Number& a) {
    BN negated = copyOf(a.live());
    Negate(negated);
    return {Number::Adopted{}, negated};
}

Number& Number::operator+=(const Number& b) { return *this = *this + b; }

Number& Number::operator-=(const Number& b) { return *this = *this - b; }

Number& Number::operator*=(const Number& b) { return *this = *this * b; }

Number& Number::operator/=(const Number& b) { return *this = *this / b; }

Number& Number::operator%=(const Number& b) { return *this = *this % b; }

bool operator==(const Number& a, const Number& b) { return (a <=> b) == 0; }

std::strong_ordering operator<=>(const Number& a, const Number& b) {
    const BN x = a.live();
    const BN y = b.live();
    // Cmp orders a flagged zero below +0; by value they are equal. Against a
    // non-zero number Cmp already orders every zero as 0.
    if (IsZero(x) && IsZero(y)) return std::strong_ordering::equal;
    const std::int32_t c = Cmp(x, y);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::uint32_t live_numbers() {
    cxx::StartNumbers();
    return BNUsage().numbers;
}

std::uint32_t live_bytes() {
    cxx::StartNumbers();
    return BNUsage().bytes;
}

}  // namespace wordcrypt
