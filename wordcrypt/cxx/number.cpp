// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/number.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <span>
#include <stdexcept>
#include <utility>

#include "wordcrypt/bignum/bignum_internal.hpp"
#include "wordcrypt/bignum/divide_keep.hpp"
#include "wordcrypt/bignum/integer_internal.hpp"
#include "wordcrypt/bignum/throw_internal.hpp"
#include "wordcrypt/cxx/cxx_internal.hpp"
#include "wordcrypt/primes/bpsw_internal.hpp"
#include "wordcrypt/primes/primes.hpp"

namespace wordcrypt {

using namespace BigNum;
using Integer::Loaded;
using Integer::View;

// Heap exhaustion: every public operation below that reaches the heap opens
// a ThrowOnExhaustion scope before its first allocation, and every record
// that a Number or a holder adopts is claimed (throw_internal.hpp), so that a
// failure discards each record the call made exactly once.

// The layer's own view of a Number: its record (nullptr for a Number without
// one) and new Numbers from records.
struct NumberAccess {
    // Lends the record without giving up ownership: the Number still discards it. The result may
    // be nullptr, which stands for zero, so callers either test for it or go through Arg or
    // Operand.
    static BN raw(const Number& a) { return a.handle_; }
    static Number adopt(BN handle) {
        Claim(handle);
        return {Number::Adopted{}, handle};
    }
};

namespace {

// The last step of nearly every operation below: the record becomes owned by the returned Number,
// so no caller may discard it afterwards.
Number made(BN handle) { return NumberAccess::adopt(handle); }

// A copy of the record for a Number (nullptr for none).
BN copyOf(BN handle) {
    // Copying a Number without a record allocates nothing and leaves the copy without one too, so
    // it still reads as zero.
    if (handle == nullptr) return nullptr;
    const ThrowOnExhaustion guard;
    const BN copy = CopyBN(handle);
    Claim(copy);
    return copy;
}

// A record for a module call: the Number's own, or a zero made for the call
// when it has none.
class Arg {
public:
    // When the Number has a record, it is borrowed and temp_ stays nullptr, so the destructor
    // never discards what the Number owns. The zero is an allocation, which is why the operators
    // open their guard before they build an Arg.
    explicit Arg(const Number& a) : own_(NumberAccess::raw(a)) {
        if (own_ == nullptr) {
            cxx::StartNumbers();
            temp_ = MakeBignum(0);
            Claim(temp_);
        }
    }
    // A copy would hold the same temp_ and discard it a second time.
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    ~Arg() { Discard(temp_); }
    // The record is valid only while this Arg and the Number it was made from both live, and while
    // that Number is not changed.
    BN get() const { return own_ != nullptr ? own_ : temp_; }

private:
    BN own_;
    BN temp_ = nullptr;
};

// A Number's limbs for the Integer operations.
class Operand : public Loaded {
public:
    // The comma operator puts the module start-up ahead of the base class constructor, which has
    // no earlier place to run it.
    explicit Operand(const Number& a) : Loaded((cxx::StartNumbers(), NumberAccess::raw(a))) {}
};

// The significant 32-bit words of a record, read in place: for the
// properties that must not allocate.
struct Words {
    // Borrowed from the record, so a Words must not outlive the Number or a change to it. The
    // least significant word comes first; n == 0 means zero, and then w may be nullptr.
    const std::uint32_t* w = nullptr;
    std::uint32_t n = 0;
    bool negative = false;
    std::uint64_t bits() const {
        // Relies on the top word being non-zero, which wordsOf() ensures. For the words {0, 1}, n
        // is 2 and the top word has 31 leading zeros, so the length is 64 - 31 = 33 bits. The test
        // for n == 0 keeps w[n - 1] from being read for zero.
        return n == 0 ? 0 : 32 * std::uint64_t{n} - static_cast<std::uint64_t>(std::countl_zero(w[n - 1]));
    }
};

Words wordsOf(const Number& a) {
    const BN h = NumberAccess::raw(a);
    Words words;
    if (h == nullptr) return words;
    words.w = h->val;
    // The record may carry zero words at the top; they are dropped from the count here and stay in
    // the record, so equal values give equal Words whatever their stored size.
    words.n = h->nwords;
    while (words.n > 0 && words.w[words.n - 1] == 0) --words.n;
    // A zero whose record carries the negative flag is reported as non-negative, so users of Words
    // need no special case for it.
    words.negative = h->negative && words.n != 0;
    return words;
}

// Computed in 64 bits so that the multiplication by 32 does not wrap.
constexpr std::uint64_t MaxBits = 32 * std::uint64_t{MaxWords};

[[noreturn]] void tooLarge(const char* what) {
    throw std::length_error(std::string("wordcrypt::Number: ") + what + ": the result would exceed 2^28 words");
}

// The text with its terminator, as FromHex reads a character array.
BN fromHexText(std::string_view text) {
    // A string_view need not be followed by a terminator, so the text is copied into a string that
    // has one, and the span passed on is one character longer than the text to include it.
    const std::string terminated(text);
    return FromHex(std::span<const char>(terminated.c_str(), terminated.size() + 1));
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above the largest base allowed, 36, so isDigitOf() rejects such a character in every base.
    // The largest real digit is 35, for z.
    return 99;
}

bool isDigitOf(char c, int base) { return digitValue(c) < base; }

[[noreturn]] void badText(int base) {
    throw std::invalid_argument("wordcrypt::Number: not a number in base " + std::to_string(base));
}

void checkBase(int base, bool zeroAllowed) {
    // Base 0 means that the text's prefix decides; it makes sense only for reading, so to_string()
    // passes false.
    if ((base == 0 && zeroAllowed) || (base >= 2 && base <= 36)) return;
    throw std::invalid_argument(zeroAllowed ? "wordcrypt::Number: base must be 0 or 2 to 36"
                                            : "wordcrypt::Number: base must be 2 to 36");
}

// The base that a base-0 text's prefix names, and the digits after it.
int prefixBase(std::string_view& digits) {
    // Each prefix needs two characters, so a lone "0" falls through to base 10 and keeps its
    // digit. A bare "0x" leaves no digits at all, which from_string() then rejects.
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        return 16;
    }
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
        digits.remove_prefix(2);
        return 2;
    }
    // Tested after the two letter prefixes, which also begin with 0. "0755" gives base 8 and the
    // digits "755"; "08" gives base 8 too and then fails the digit check.
    if (digits.size() >= 2 && digits[0] == '0') {
        digits.remove_prefix(1);
        return 8;
    }
    return 10;
}

std::strong_ordering orderOf(int c) { return c <=> 0; }

}  // namespace

// ---- Records ---------------------------------------------------------------------

void Number::setValue(std::uint64_t magnitude, bool negative) {
    // Stores the new record without discarding an earlier one, so handle_ must not own a record
    // when this is called.
    cxx::StartNumbers();
    const ThrowOnExhaustion guard;
    const Integer::Small value(magnitude, negative);
    handle_ = Integer::Make(value.view());
    Claim(handle_);
}

Number::Number(const Number& other) : handle_(copyOf(other.handle_)) {}

Number& Number::operator=(const Number& other) {
    if (this != &other) {
        // The copy is made before the old record is discarded, so if the heap is exhausted this
        // Number keeps its value.
        BN copy = copyOf(other.handle_);
        Discard(handle_);
        handle_ = copy;
    }
    return *this;
}

BN Number::own() {
    // A Number without a record gets a real zero here, the first time something needs to change it
    // or hand it out; later calls return the same record.
    if (handle_ == nullptr) {
        cxx::StartNumbers();
        const ThrowOnExhaustion guard;
        handle_ = MakeBignum(0);
        Claim(handle_);
    }
    return handle_;
}

// The value does not change, but handle_ is written when there was no record, so that first call
// counts as a modification where threads share the Number.
BN Number::handle() const { return const_cast<Number*>(this)->own(); }

BN Number::release() {
    // Makes sure that the caller receives a record even for a Number that had none. The caller
    // then owns it, and this Number is left without one, reading as zero.
    own();
    return std::exchange(handle_, nullptr);
}

Number Number::adopt(BN handle) {
    // Inside the class nullptr stands for zero, but from a caller it is treated as an error
    // instead of being taken for a value.
    if (handle == nullptr) throw std::invalid_argument("wordcrypt::Number::adopt: nullptr");
    return made(handle);
}

Number Number::random(std::uint32_t words) {
    if (words == 0) throw std::invalid_argument("wordcrypt::Number::random: no words");
    cxx::StartNumbers();
    const ThrowOnExhaustion guard;
    return made(Rand(words));
}

Number Number::random_prime(std::uint32_t words) {
    if (words == 0) throw std::invalid_argument("wordcrypt::Number::random_prime: no words");
    cxx::StartNumbers();
    const ThrowOnExhaustion guard;
    return made(Primes::RandomPrime(words));
}

// ---- Text, bytes, built-in values ------------------------------------------------

Number Number::from_string(std::string_view text, int base) {
    checkBase(base, true);
    // The text is peeled from the left: sign, then prefix, then digits. For "-0x1F" with base 0
    // the sign is noted, prefixBase() takes "0x" and gives 16, "1F" passes the digit check, and
    // FromHex receives "-1F".
    std::string_view digits = text;
    const bool signed_ = !digits.empty() && (digits.front() == '+' || digits.front() == '-');
    const bool negative = signed_ && digits.front() == '-';
    if (signed_) digits.remove_prefix(1);
    // A prefix is recognised only when base is 0. With base 16, "0x10" is rejected because x has
    // the value 33; with base 36 the same x is an ordinary digit.
    if (base == 0) base = prefixBase(digits);
    // The test for empty text is needed because all_of is true for no characters. Everything is
    // checked here, before any record is made, so the parsers below see digits only.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [base](char c) { return isDigitOf(c, base); })) {
        badText(base);
    }
    cxx::StartNumbers();
    // The parsers for bases 16 and 10 take the sign as part of the text, while FromDigits takes it
    // as a flag.
    const std::string sign = negative ? "-" : "";
    const ThrowOnExhaustion guard;
    if (base == 16) return made(fromHexText(sign + std::string(digits)));
    if (base == 10) {
        const std::string decimal = sign + std::string(digits);
        return made(FromDecimal(std::span<const char>(decimal.data(), decimal.size())));
    }
    return made(Integer::FromDigits(digits, base, negative));
}

std::string Number::to_string(int base, bool uppercase) const {
    checkBase(base, false);
    const Words words = wordsOf(*this);
    // Answers for a Number without a record and for a zero flagged negative, so the code below may
    // use handle_ directly and no "-0" is printed.
    if (words.n == 0) return "0";
    const ThrowOnExhaustion guard;
    if (base == 10) {
        // Fewer than one decimal digit per 3 bits (log10 2 < 1/3); room for
        // the sign and the terminator besides.
        std::string text(static_cast<std::size_t>(words.bits() / 3 + 3), '\0');
        // The room is exact in the tightest cases: -1023 has 10 bits, so 10 / 3 + 3 = 6 characters
        // hold the sign, four digits and the terminator.
        ToDecimal(handle_, text);
        // The buffer is an upper bound, so the string is cut back to the terminator that was
        // written.
        text.resize(std::strlen(text.c_str()));
        return text;
    }
    if (base == 16) {
        // Eight digits for each stored word, including zero words at the top, plus the sign and
        // the terminator: 26 characters for three words.
        std::string text(8 * std::size_t{Deref(handle_).nwords} + 2, '\0');
        ToHex(handle_, text, static_cast<std::uint32_t>(text.size()));
        text.resize(std::strlen(text.c_str()));
        if (!uppercase) {
            std::transform(text.begin(), text.end(), text.begin(),
                           [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        }
        return text;
    }
    const Operand a(*this);
    return Integer::ToDigits(a.view(), base, uppercase);
}

Number Number::from_bytes(std::span<const std::uint8_t> bytes, std::endian order) {
    cxx::StartNumbers();
    const ThrowOnExhaustion guard;
    return made(Integer::FromBytes(bytes, order == std::endian::big));
}

std::vector<std::uint8_t> Number::to_bytes(std::endian order, std::size_t width) const {
    const ThrowOnExhaustion guard;
    const Operand a(*this);
    const std::size_t needed = Integer::ByteLength(a.view());
    // A width of 0 asks for just the bytes needed. Any other width is the exact size of the
    // result, and one that is too small throws before the vector is allocated.
    if (width != 0 && width < needed) {
        throw std::length_error("wordcrypt::Number::to_bytes: " + std::to_string(needed) + " bytes do not fit in " +
                                std::to_string(width));
    }
    std::vector<std::uint8_t> bytes(width == 0 ? needed : width);
    Integer::ToBytes(a.view(), bytes, order == std::endian::big);
    return bytes;
}

bool Number::fitsDigits(bool isSigned, unsigned digits) const noexcept {
    const Words words = wordsOf(*this);
    const std::uint64_t bits = words.bits();
    if (!isSigned) return !words.negative && bits <= digits;
    // With 7 digits, as in a signed 8-bit type, 127 passes here. -128 has 8 bits and passes below
    // because its only set bit is bit 7; 128 fails for want of the sign, and -129 because its
    // lowest set bit is bit 0.
    if (bits <= digits) return true;
    // -2^digits, the most negative value: a single bit at `digits`.
    return words.negative && bits == digits + 1 && trailing_zeros() == digits;
}

// The magnitude modulo 2^64: higher words are ignored and the sign is dropped, so callers that
// need the sign apply it themselves.
std::uint64_t Number::low64() const noexcept {
    const Words words = wordsOf(*this);
    std::uint64_t low = words.n > 0 ? words.w[0] : 0;
    if (words.n > 1) low |= std::uint64_t{words.w[1]} << 32;
    return low;
}

// The top 64 bits with every lower set bit folded into the lowest (a sticky
// bit) round as the whole value would: the conversion of a 64-bit integer
// rounds to nearest, ties to even, and ldexp is exact up to the overflow.
double Number::to_double() const noexcept {
    const Words words = wordsOf(*this);
    const std::uint64_t bits = words.bits();
    double magnitude = 0;
    if (bits <= 64) {
        magnitude = static_cast<double>(low64());
    } else {
        // The index of the lowest bit kept in the 64-bit window. With 100 bits it is 36, so the
        // window starts in word 1 at bit 4 and reaches into word 3.
        const std::uint64_t low = bits - 64;
        const auto k = static_cast<std::uint32_t>(low / 32);
        const auto shift = static_cast<unsigned>(low % 32);
        // Words k to k + 2 hold bits low .. low + 63 (k + 2 may lie beyond the top).
        __extension__ using Wide = unsigned __int128;
        // Up to three words are joined before the shift, hence the 128-bit type. Word k + 1 exists
        // because the window's top bit is the number's top bit, at least 63 places above the start
        // of word k.
        Wide window = Wide{words.w[k]} | (Wide{words.w[k + 1]} << 32);
        if (k + 2 < words.n) window |= Wide{words.w[k + 2]} << 64;
        const auto top = static_cast<std::uint64_t>(window >> shift);
        // Looks at the bits of word k below the window; with shift 0 the mask is 0 and there are
        // none. The loop after it covers the whole words underneath and stops at the first that is
        // not zero.
        bool sticky = (words.w[k] & ((std::uint32_t{1} << shift) - 1)) != 0;
        for (std::uint32_t i = 0; i < k && !sticky; ++i) sticky = words.w[i] != 0;
        // Bit 63 of top is set, so a double keeps bits 63 to 11 and rounds on bit 10; the sticky
        // bit at position 0 can only break what would look like a tie. Capping the exponent at
        // 2048 keeps the cast to int in range, and the result is infinity there as it would be
        // without the cap.
        magnitude = std::ldexp(static_cast<double>(top | (sticky ? 1 : 0)), static_cast<int>(std::min<std::uint64_t>(low, 2048)));
    }
    return words.negative ? -magnitude : magnitude;
}

// ---- Properties ----------------------------------------------------------------

std::uint32_t Number::bit_length() const noexcept { return static_cast<std::uint32_t>(wordsOf(*this).bits()); }

bool Number::is_odd() const noexcept {
    const Words words = wordsOf(*this);
    return words.n != 0 && (words.w[0] & 1) != 0;
}

int Number::sign() const noexcept { return Sign(handle_); }

// Bit i of -m is bit i of ~(m - 1); word k of m - 1 borrows from m's word k
// exactly when the words below it are zero.
bool Number::test_bit(std::uint64_t bit) const noexcept {
    const Words words = wordsOf(*this);
    const std::uint64_t k = bit / 32;
    // Above the stored words a negative number continues with ones in two's complement, and any
    // other number with zeros.
    if (k >= words.n) return words.negative;
    std::uint32_t word = words.w[k];
    if (words.negative) {
        // For word 0 the range is empty and the result is true, which supplies the initial
        // subtraction of 1. For -4 the word becomes ~(4 - 1), so bits 0 and 1 are clear and bit 2
        // is set.
        const bool borrow = std::all_of(words.w, words.w + k, [](std::uint32_t x) { return x == 0; });
        // The subtraction may wrap on purpose: for -2^32, word 0 gives 0 - 1, all ones, whose
        // complement is 0, and word 1 gives ~(1 - 1), all ones.
        word = ~(word - (borrow ? 1U : 0U));
    }
    return ((word >> (bit % 32)) & 1) != 0;
}

std::uint64_t Number::popcount() const noexcept {
    const Words words = wordsOf(*this);
    // A negative number has infinitely many ones in two's complement, so the largest value stands
    // for "no finite count".
    if (words.negative) return std::numeric_limits<std::uint64_t>::max();
    std::uint64_t count = 0;
    std::uint32_t i = 0;
    // Counts two words at a time. Writing i + 1 < n instead of i < n - 1 keeps the unsigned bound
    // from wrapping when there are no words.
    for (; i + 1 < words.n; i += 2) {
        count += static_cast<std::uint64_t>(std::popcount(words.w[i] | (std::uint64_t{words.w[i + 1]} << 32)));
    }
    if (i < words.n) count += static_cast<std::uint64_t>(std::popcount(words.w[i]));
    return count;
}

std::uint64_t Number::trailing_zeros() const noexcept {
    const Words words = wordsOf(*this);
    for (std::uint32_t i = 0; i < words.n; ++i) {
        // The magnitude can be used for negative numbers too, since negation in two's complement
        // keeps the trailing zeros. The words {0, 8} give 32 + 3 = 35; zero has no set bit and
        // gets the largest value.
        if (words.w[i] != 0) return 32 * std::uint64_t{i} + static_cast<std::uint64_t>(std::countr_zero(words.w[i]));
    }
    return std::numeric_limits<std::uint64_t>::max();
}

void Number::set_bit(std::uint64_t bit) {
    // Adding 2^bit where that bit is clear changes no other bit, for negative numbers as well:
    // setting bit 0 of -4 gives -3. A bit at or beyond MaxBits that is not already set makes
    // shiftLeft() throw, and the Number is then unchanged.
    if (!test_bit(bit)) *this = *this + shiftLeft(Number(1), bit);
}

void Number::clear_bit(std::uint64_t bit) {
    // The mirror image of set_bit(): subtracting 2^bit where it is set borrows from no other bit,
    // so clearing bit 0 of -1 gives -2.
    if (test_bit(bit)) *this = *this - shiftLeft(Number(1), bit);
}

Number Number::pow_mod(const Number& exponent, const Number& modulus) const {
    if (modulus.sign() == 0) throw std::domain_error("wordcrypt::Number::pow_mod: zero modulus");
    if (exponent.sign() < 0) throw std::domain_error("wordcrypt::Number::pow_mod: negative exponent");
    const ThrowOnExhaustion guard;
    const Arg base(*this);
    const Arg e(exponent);
    // The modulus goes in without an Arg because a Number without a record has sign 0 and was
    // turned away above.
    return made(ModularPower(base.get(), e.get(), modulus.handle_));
}

bool Number::is_probable_prime(unsigned reps) const {
    const ThrowOnExhaustion guard;
    const Operand a(*this);
    return Primes::Bpsw::IsProbablePrime(a.view(), reps);
}

// ---- Arithmetic -------------------------------------------------------------------

Number operator+(const Number& a, const Number& b) {
    // Opened first because building the Args may already allocate. The Args are destroyed after
    // the result has been made, so temporary zeros last through the module call; the operators
    // below follow the same order.
    const ThrowOnExhaustion guard;
    const Arg x(a), y(b);
    return made(Sum(x.get(), y.get()));
}

Number operator-(const Number& a, const Number& b) {
    const ThrowOnExhaustion guard;
    const Arg x(a), y(b);
    return made(Diff(x.get(), y.get()));
}

Number operator*(const Number& a, const Number& b) {
    const ThrowOnExhaustion guard;
    const Arg x(a), y(b);
    return made(Prod(x.get(), y.get()));
}

Number operator/(const Number& a, const Number& b) {
    if (b.sign() == 0) throw std::domain_error("wordcrypt::Number: division by zero");
    const ThrowOnExhaustion guard;
    const Arg x(a);
    // The zero test above also proves that b has a record, so only the dividend needs an Arg.
    return made(DivideKeepQuotient(x.get(), b.handle_));
}

Number operator%(const Number& a, const Number& b) {
    if (b.sign() == 0) throw std::domain_error("wordcrypt::Number: division by zero");
    const ThrowOnExhaustion guard;
    const Arg x(a);
    return made(DivideKeepRemainder(x.get(), b.handle_));
}

Number operator-(const Number& a) {
    const ThrowOnExhaustion guard;
    const Arg x(a);
    // Negate works in place, so it is given a copy and the operand keeps its sign.
    BN negated = CopyBN(x.get());
    Negate(negated);
    return made(negated);
}

Number operator&(const Number& a, const Number& b) {
    const ThrowOnExhaustion guard;
    const Operand x(a), y(b);
    return made(Integer::And(x.view(), y.view()));
}

Number operator|(const Number& a, const Number& b) {
    const ThrowOnExhaustion guard;
    const Operand x(a), y(b);
    return made(Integer::Or(x.view(), y.view()));
}

Number operator^(const Number& a, const Number& b) {
    const ThrowOnExhaustion guard;
    const Operand x(a), y(b);
    return made(Integer::Xor(x.view(), y.view()));
}

Number operator~(const Number& a) {
    const ThrowOnExhaustion guard;
    const Operand x(a);
    return made(Integer::Not(x.view()));
}

Number Number::shiftLeft(const Number& a, std::uint64_t bits) {
    const Words words = wordsOf(a);
    // Testing bits > MaxBits first keeps MaxBits - bits from wrapping. Zero is exempt because it
    // stays zero under any shift. The test runs before anything is allocated.
    if (words.n != 0 && (bits > MaxBits || words.bits() > MaxBits - bits)) tooLarge("<<");
    const ThrowOnExhaustion guard;
    const Operand x(a);
    return made(Integer::ShiftLeft(x.view(), bits));
}

Number Number::shiftRight(const Number& a, std::uint64_t bits) {
    const ThrowOnExhaustion guard;
    const Operand x(a);
    return made(Integer::ShiftRight(x.view(), bits));
}

namespace {

// Incr and Decr clear the words below a carry into a new top word before
// they add that word; adding it first (a zero, which they then set) leaves
// the value as it was when the heap is exhausted.
void roomForCarry(BN A, bool up) {
    const BNrecord& a = Deref(A);
    // The magnitude grows when counting up from a non-negative number or down from a negative one,
    // and it needs a new word only if every word is full: 0xFFFFFFFF in one word becomes 2^32. A
    // record with no words also passes when counting up, since all_of is true for an empty range.
    const bool grows = a.negative != up && std::all_of(a.val, a.val + a.nwords, [](std::uint32_t w) {
        return w == std::numeric_limits<std::uint32_t>::max();
    });
    if (grows) ChangeSize(A, a.nwords + 1);
}

}  // namespace

Number& Number::operator++() {
    const ThrowOnExhaustion guard;
    // own() gives a Number without a record its zero first, so that handle_ can be passed on in
    // the next line.
    roomForCarry(own(), true);
    Incr(handle_);
    return *this;
}

Number& Number::operator--() {
    const ThrowOnExhaustion guard;
    roomForCarry(own(), false);
    Decr(handle_);
    return *this;
}

// Goes through <=> so that a missing record, a zero record and a zero flagged negative all compare
// equal.
bool operator==(const Number& a, const Number& b) noexcept { return (a <=> b) == 0; }

namespace {

// Whether a Number's record holds zero (none, no words or all words zero):
// the top word decides for every number in normal form.
bool holdsZero(BN h) {
    // Testing the top word first means that IsZero, which may have to look further, runs only when
    // that word is zero.
    return h == nullptr || h->nwords == 0 || (h->val[h->nwords - 1] == 0 && IsZero(h));
}

}  // namespace

std::strong_ordering operator<=>(const Number& a, const Number& b) noexcept {
    const BN x = NumberAccess::raw(a);
    const BN y = NumberAccess::raw(b);
    // Cmp orders a flagged zero below +0; by value they are equal. Against a
    // non-zero number Cmp already orders every zero as 0.
    if (holdsZero(x) || holdsZero(y)) return a.sign() <=> b.sign();
    // Both records exist and are non-zero by now, so Cmp receives no nullptr.
    return orderOf(Cmp(x, y));
}

Number Number::mixed(Op op, const Number& a, Small b, bool smallFirst) {
    cxx::StartNumbers();
    const ThrowOnExhaustion guard;
    // May be nullptr, and is passed on as it is. The first switch handles the cases that combine a
    // record with one small value directly; division with the small value on the left and the bit
    // operations go on to the general code below.
    const BN x = a.handle_;
    switch (op) {
        case Op::Add:
            return made(Integer::AddSmall(x, b.magnitude, b.negative));
        case Op::Sub:
            // Subtraction is addition with the small value's sign flipped: a - 5 is computed as a
            // + (-5).
            if (!smallFirst) return made(Integer::AddSmall(x, b.magnitude, !b.negative));
        {
            // b - a = -(a - b), negated in place (a zero keeps its flag clear).
            Number difference = made(Integer::AddSmall(x, b.magnitude, !b.negative));
            if (difference.sign() != 0) Negate(difference.handle_);
            return difference;
        }
        case Op::Mul:
            return made(Integer::MultiplySmall(x, b.magnitude, b.negative));
        case Op::Div:
        case Op::Rem:
            if (!smallFirst) {
                if (b.magnitude == 0) throw std::domain_error("wordcrypt::Number: division by zero");
                return made(Integer::DivideSmall(x, b.magnitude, b.negative, op == Op::Rem));
            }
            break;
        default:
            break;
    }
    const Operand l(a);
    const Integer::Small s(b.magnitude, b.negative);
    // The order of the operands matters only to Div and Rem, which get here only with the small
    // value on the left; And, Or and Xor give the same either way.
    const View& left = smallFirst ? s.view() : l.view();
    const View& right = smallFirst ? l.view() : s.view();
    switch (op) {
        case Op::Div:
            if (right.n == 0) throw std::domain_error("wordcrypt::Number: division by zero");
            return made(Integer::Quotient(left, right));
        case Op::Rem:
            if (right.n == 0) throw std::domain_error("wordcrypt::Number: division by zero");
            return made(Integer::Remainder(left, right));
        case Op::And:
            return made(Integer::And(left, right));
        case Op::Or:
            return made(Integer::Or(left, right));
        // Add, Sub and Mul have returned from the first switch, so whatever is left here is
        // handled as Xor.
        default:
            return made(Integer::Xor(left, right));
    }
}

int Number::compareSmall(const Number& a, Small b) noexcept {
    const Words words = wordsOf(a);
    // A small zero with its sign flag set counts as non-negative, as wordsOf() does for records;
    // otherwise zero would compare as different from zero.
    const bool bNegative = b.negative && b.magnitude != 0;
    if (words.negative != bNegative) return words.negative ? -1 : 1;
    int c = 0;
    // More than two significant words means a magnitude of at least 2^64, larger than the small
    // value can hold, so low64() is consulted only when it is the whole magnitude.
    if (words.n > 2) {
        c = 1;
    } else {
        const std::uint64_t m = a.low64();
        c = m < b.magnitude ? -1 : m > b.magnitude ? 1 : 0;
    }
    // Among negative numbers the larger magnitude is the smaller value: for -10 against -3, c is 1
    // and the result is -1.
    return words.negative ? -c : c;
}

// ---- Number theory -----------------------------------------------------------------

Number abs(const Number& a) { return a.sign() < 0 ? -a : a; }

Number gcd(const Number& a, const Number& b) {
    const ThrowOnExhaustion guard;
    const Operand x(a), y(b);
    return made(Integer::Gcd(x.view(), y.view()));
}

Number lcm(const Number& a, const Number& b) {
    const ThrowOnExhaustion guard;
    const Operand x(a), y(b);
    return made(Integer::Lcm(x.view(), y.view()));
}

GcdExtResult gcdext(const Number& a, const Number& b) {
    const ThrowOnExhaustion guard;
    const Operand x(a), y(b);
    BN g = nullptr;
    BN s = nullptr;
    BN t = nullptr;
    Integer::GcdExt(x.view(), y.view(), g, s, t);
    // Each of the three records gets its own Number, which owns it from then on.
    return {made(g), made(s), made(t)};
}

Number inverse(const Number& a, const Number& m) {
    const ThrowOnExhaustion guard;
    const Operand x(a), y(m);
    BN result = nullptr;
    // The test for a zero modulus comes first, so Inverse is not called with one. The result is
    // adopted only when Inverse reports success.
    if (y.view().n == 0 || !Integer::Inverse(x.view(), y.view(), result)) {
        throw std::domain_error("wordcrypt::inverse: no inverse (gcd(a, m) != 1 or m = 0)");
    }
    return made(result);
}

Number pow(const Number& base, std::uint64_t exponent) {
    // The limit is tested by division because bits x exponent could overflow 64 bits. It is an
    // upper bound, not the exact length: 4 has 3 bits, so 4^10 is counted as 30 bits although it
    // has 21. Requiring bits > 1 also avoids dividing by zero.
    const std::uint64_t bits = wordsOf(base).bits();
    // |base| <= 1 never grows; otherwise bits x exponent bounds the result.
    if (bits > 1 && exponent > MaxBits / bits) tooLarge("pow");
    const ThrowOnExhaustion guard;
    const Operand b(base);
    return made(Integer::Power(b.view(), exponent));
}

Number sqrt(const Number& a) {
    if (a.sign() < 0) throw std::domain_error("wordcrypt::sqrt: negative argument");
    const ThrowOnExhaustion guard;
    const Operand x(a);
    return made(Integer::Sqrt(x.view(), nullptr));
}

SqrtRemResult sqrtrem(const Number& a) {
    if (a.sign() < 0) throw std::domain_error("wordcrypt::sqrtrem: negative argument");
    const ThrowOnExhaustion guard;
    const Operand x(a);
    BN remainder = nullptr;
    // The root is computed in a statement of its own because this call also fills in remainder,
    // which must be set before it is adopted below.
    Number root = made(Integer::Sqrt(x.view(), &remainder));
    return {std::move(root), made(remainder)};
}

Number root(const Number& x, std::uint64_t n) {
    if (n == 0) throw std::domain_error("wordcrypt::root: zeroth root");
    if (n % 2 == 0 && x.sign() < 0) throw std::domain_error("wordcrypt::root: even root of a negative number");
    const ThrowOnExhaustion guard;
    const Operand a(x);
    // Root reports through this whether the root was exact; the value is not passed on to the
    // caller.
    bool exact = false;
    return made(Integer::Root(a.view(), n, exact));
}

bool is_perfect_square(const Number& a) {
    const ThrowOnExhaustion guard;
    const Operand x(a);
    return Integer::IsPerfectSquare(x.view());
}

int jacobi(const Number& a, const Number& n) {
    // The Kronecker symbol equals the Jacobi symbol for odd positive n, so restricting the domain
    // is all that this function adds.
    if (n.sign() <= 0 || !n.is_odd()) throw std::domain_error("wordcrypt::jacobi: n must be odd and positive");
    return kronecker(a, n);
}

int kronecker(const Number& a, const Number& n) {
    const ThrowOnExhaustion guard;
    const Operand x(a), y(n);
    return Integer::Kronecker(x.view(), y.view());
}

Number next_prime(const Number& n, unsigned reps) {
    const ThrowOnExhaustion guard;
    const Operand x(n);
    return made(Primes::Bpsw::NextPrime(x.view(), reps));
}

// ---- Streams and literals ---------------------------------------------------------------

std::ostream& operator<<(std::ostream& out, const Number& a) {
    const std::ios_base::fmtflags flags = out.flags();
    const std::ios_base::fmtflags basefield = flags & std::ios_base::basefield;
    const int base = basefield == std::ios_base::hex ? 16 : basefield == std::ios_base::oct ? 8 : 10;
    const bool upper = (flags & std::ios_base::uppercase) != 0;
    // The digits are made without the sign so that fill characters can go between the prefix and
    // the digits. A negative number in hexadecimal is therefore shown as a sign and a magnitude,
    // such as -ff for -255.
    std::string digits = abs(a).to_string(base, upper);
    std::string prefix = a.sign() < 0 ? "-" : (flags & std::ios_base::showpos) != 0 ? "+" : "";
    // As with the built-in integers, zero gets no base prefix.
    if ((flags & std::ios_base::showbase) != 0 && a.sign() != 0) {
        if (base == 16) prefix += upper ? "0X" : "0x";
        if (base == 8) prefix += "0";
    }
    // width(0) reads the field width and resets it, as formatted output must, even when no fill is
    // needed. A negative width counts as 0.
    const auto width = static_cast<std::size_t>(std::max<std::streamsize>(out.width(0), 0));
    const std::size_t length = prefix.size() + digits.size();
    std::string text;
    if (length >= width) {
        text = prefix + digits;
    } else {
        const std::string fill(width - length, out.fill());
        const std::ios_base::fmtflags adjust = flags & std::ios_base::adjustfield;
        // With internal adjustment, width 8, fill '0', hex and showbase, 255 becomes "0x", four
        // zeros and "ff", which is 0x0000ff.
        text = adjust == std::ios_base::left       ? prefix + digits + fill
               : adjust == std::ios_base::internal ? prefix + fill + digits
                                                   : fill + prefix + digits;
    }
    // An unformatted write, so the width and fill already applied are not applied again.
    return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::istream& operator>>(std::istream& in, Number& a) {
    const std::istream::sentry sentry(in);
    if (!sentry) return in;
    const std::ios_base::fmtflags basefield = in.flags() & std::ios_base::basefield;
    // With no base flag set the prefix decides, as in from_string() with base 0; a stream with its
    // default flags has dec set and reads base 10.
    int base = basefield == std::ios_base::hex ? 16 : basefield == std::ios_base::oct ? 8 : basefield == 0 ? 0 : 10;
    // Characters straight from the buffer: the stream's own peek would set
    // failbit once the end has been seen.
    std::streambuf& buffer = *in.rdbuf();
    std::string text;
    // Returns int so that the end-of-file value stays distinct from every character.
    const auto peek = [&buffer]() -> int { return buffer.sgetc(); };
    const auto take = [&buffer, &text] { text.push_back(static_cast<char>(buffer.sbumpc())); };
    if (peek() == '+' || peek() == '-') take();
    // Marks where the digits begin in text. It moves forward past a 0x or 0b prefix, so that the
    // test for missing digits and the final conversion both leave the prefix out.
    std::size_t digitsFrom = text.size();
    if ((base == 16 || base == 0) && peek() == '0') {
        // The zero is taken before its meaning is known, since only one character can be looked at
        // ahead. If no prefix letter follows, digitsFrom stays in front of it and the zero counts
        // as a digit, so "0" alone is valid input.
        take();
        const int next = peek();
        if (next == 'x' || next == 'X') {
            take();
            base = 16;
            digitsFrom = text.size();
        } else if (base == 0 && (next == 'b' || next == 'B')) {
            take();
            base = 2;
            digitsFrom = text.size();
        } else if (base == 0) {
            base = 8;  // the "0" is a digit
        }
    }
    if (base == 0) base = 10;
    while (peek() != std::char_traits<char>::eof() && isDigitOf(static_cast<char>(peek()), base)) take();
    // Reading from the buffer directly does not touch the stream state, so the end of the input
    // has to be recorded by hand.
    if (peek() == std::char_traits<char>::eof()) in.setstate(std::ios_base::eofbit);
    // True for a sign alone or a bare "0x". The characters read stay consumed, and the target
    // keeps its value.
    if (text.size() == digitsFrom) {
        in.setstate(std::ios_base::failbit);
        return in;
    }
    const std::string_view sign = text[0] == '-' || text[0] == '+' ? std::string_view(text).substr(0, 1) : "";
    // The base is settled by now and the prefix is cut out, so from_string() gets only the sign
    // and digits that were already checked. For "-0x1F" with base 16 it receives "-1F".
    a = Number::from_string(std::string(sign) + text.substr(digitsFrom), base);
    return in;
}

std::uint32_t live_numbers() {
    cxx::StartNumbers();
    return BNUsage().numbers;
}

std::uint32_t live_bytes() {
    cxx::StartNumbers();
    return BNUsage().bytes;
}

namespace literals {

Number operator""_n(const char* literal) {
    std::string text(literal);
    // The operator receives the literal as it is spelled in the source, digit separators included:
    // 1'000_n arrives as "1'000" and is read as "1000". Base 0 then gives the prefixes 0x, 0b and
    // 0 their usual meaning.
    std::erase(text, '\'');
    return Number::from_string(text, 0);
}

}  // namespace literals

}  // namespace wordcrypt

// splitmix64's finaliser over the significant words and the sign.
std::size_t std::hash<wordcrypt::Number>::operator()(const wordcrypt::Number& a) const noexcept {
    const wordcrypt::Words words = wordcrypt::wordsOf(a);
    // The sign selects the starting value, so that m and -m start differently. Because wordsOf()
    // drops zero words at the top and the sign of zero, numbers that compare equal also hash
    // equal, as unordered containers require.
    std::uint64_t h = words.negative ? 0x9E3779B97F4A7C15 : 0;
    for (std::uint32_t i = 0; i < words.n; ++i) {
        h = (h ^ words.w[i]) * 0xBF58476D1CE4E5B9;
        h ^= h >> 31;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}
