// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/cxx/rsa.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "wordcrypt/bignum/kernels.hpp"
#include "wordcrypt/cxx/cxx_internal.hpp"
#include "wordcrypt/cxx/rsa_internal.hpp"
#include "wordcrypt/cxx/rsa_padding_internal.hpp"
#include "wordcrypt/platform/consttime.hpp"
#include "wordcrypt/primes/primes_internal.hpp"
#include "wordcrypt/rsa/keyfile_internal.hpp"

namespace wordcrypt {

using RsaKeys::Limb;
using RsaKeys::Limbs;
using Bytes = RSAKeyFile::Bytes;
namespace Kernels = BigNum::Kernels;

// Implements RSA keys: import and export, key generation, encryption, decryption and signatures.
// Keys are handles on shared constant State, which holds the big-endian parts for export beside
// limbs and moduli prepared for arithmetic. An operation encodes its input as bytes, converts them
// to limbs padded to the modulus length, runs publicOperation or privateOperation, and converts
// back to k bytes. Imported private parts must pass makePublicState and checkParts before
// makePrivateState, while generate() finds its own primes and ends with a round trip through both
// operations. Private operations take blinding from the RandomSource whose address the key stores.
struct RsaPublicKey::State {
    RSAKeyFile::PublicParts parts;
    RSAConstTime::Modulus modulus;
    // Least significant limb first, without zero limbs at the top.
    Limbs e;
    std::size_t bits = 0;
    // The byte length of n, which is the length of a ciphertext or signature: 256 for 2048 bits,
    // 257 for 2049.
    std::size_t k = 0;
};

// Everything a private key works with. The public half is a shared state of its own, so
// public_key() hands it out without copying, and it may outlive the private key.
struct RsaPrivateKey::State {
    RSAKeyFile::PrivateParts parts;
    std::shared_ptr<const RsaPublicKey::State> publicState;
    RSAConstTime::Key key;
    // Not owned: the source must outlive every key that uses this state, since blinding, PSS salts
    // and check() draw from it.
    RandomSource* random;
};

namespace {

// The length in bits of a big-endian number whose first byte is not zero; __builtin_clz has no
// defined result for 0. It counts in 32 bits, so 24 is taken off: 01 00 gives 16 - (31 - 24) = 9.
std::size_t bitLength(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return 0;
    return 8 * bytes.size() - static_cast<std::size_t>(__builtin_clz(bytes[0]) - 24);
}

// The last byte holds the lowest bit; the empty string stands for zero and is even.
bool isOdd(std::span<const std::uint8_t> bytes) { return !bytes.empty() && (bytes.back() & 1) != 0; }

// Big-endian bytes and Numbers, through hex text (wiped after use).
Number numberOf(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    secure_vector<char> hex;
    // The full size is reserved at once, so that growing does not move the digits of a private
    // part through several buffers.
    hex.reserve(2 * bytes.size() + 1);
    for (const std::uint8_t b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    // Zero has no bytes in this form, but the parser needs at least one digit.
    if (hex.empty()) hex.push_back('0');
    return Number::from_string(std::string_view(hex.data(), hex.size()), 16);
}

// The shortest big-endian form of a number that is not negative: callers test the sign first,
// because a minus sign would be decoded as a digit.
Bytes bytesOf(const Number& number) {
    std::string hex = number.to_string(16);
    // Digits are taken in pairs, so an odd count needs a zero in front: 65537 is "10001", becomes
    // "010001" and gives 01 00 01.
    if (hex.size() % 2 != 0) hex.insert(hex.begin(), '0');
    Bytes out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // Handles 0 to 9 and upper-case A to F, and so depends on to_string writing upper case.
        const auto digit = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); };
        out.push_back(static_cast<std::uint8_t>(digit(hex[i]) << 4 | digit(hex[i + 1])));
    }
    Heap::Wipe(hex.data(), hex.size());
    // Zero becomes the empty string, the form that numberOf reads back as zero.
    if (out.size() == 1 && out[0] == 0) out.clear();
    return out;
}

[[noreturn]] void badKey(std::string_view what) { throw std::invalid_argument("RSA key: " + std::string(what)); }

// Validates n and e and prepares them for arithmetic, throwing std::invalid_argument through
// badKey. The importing functions for private keys also call it for the checks alone and drop the
// result.
std::shared_ptr<const RsaPublicKey::State> makePublicState(RSAKeyFile::PublicParts parts) {
    const std::size_t bits = bitLength(parts.n);
    if (bits < 512 || bits > RSAKeyFile::MaxModulusBits) badKey("modulus must have 512 to 16384 bits");
    // Montgomery arithmetic, which the modulus is used for, works for odd moduli only.
    if (!isOdd(parts.n)) badKey("modulus is even");
    // An odd number of at least two bits is at least 3, so this shuts out e = 1.
    if (!isOdd(parts.e) || bitLength(parts.e) < 2) badKey("public exponent must be odd and at least 3");
    // For equal lengths the lexicographic order of big-endian bytes is the numeric order; a
    // shorter e without leading zeros is smaller anyway.
    if (parts.e.size() > parts.n.size() || (parts.e.size() == parts.n.size() && parts.e >= parts.n)) {
        badKey("public exponent must be below the modulus");
    }
    auto state = std::make_shared<RsaPublicKey::State>();
    const Limbs n = RsaKeys::LimbsFromBytes(parts.n);
    state->modulus = RSAConstTime::Modulus(n.data(), n.size());
    state->e = RsaKeys::LimbsFromBytes(parts.e);
    state->bits = bits;
    state->k = parts.n.size();
    // Moved last, because the lines above still read n and e from `parts`.
    state->parts = std::move(parts);
    return state;
}

// x^e mod n for x[0 .. limbs-1] < n.
Limbs publicOperation(const RsaPublicKey::State& s, const Limbs& x) {
    const RSAConstTime::Modulus& m = s.modulus;
    const std::size_t nn = m.Length();
    Limbs scratch(m.ScratchLimbs() + nn);
    Limbs out(nn);
    m.PlainPublicPower(out.data(), x.data(), s.e.data(), s.e.size(), scratch.data());
    return out;
}

// The k-byte string as nn limbs, or nothing when it is not below n.
std::optional<Limbs> representative(const RsaPublicKey::State& s, std::span<const std::uint8_t> bytes) {
    // The length must be exact, so a string with zero bytes dropped or added in front is refused.
    if (bytes.size() != s.k) return std::nullopt;
    Limbs x = RsaKeys::LimbsFromBytes(bytes);
    const std::size_t nn = s.modulus.Length();
    if (x.size() > nn) return std::nullopt;
    // LimbsFromBytes drops zero limbs at the top, while the comparison reads nn limbs from both
    // sides.
    x.resize(nn, 0);
    // Without this bound s and s + n would be accepted as two signatures with the same power.
    if (Kernels::Cmp(x.data(), s.modulus.Value(), nn) >= 0) return std::nullopt;
    return x;
}

// The private operation on x (nn limbs, < n), with fresh blinding values.
Limbs privateOperation(const RsaPrivateKey::State& s, const Limbs& x) {
    const std::size_t nn = s.key.ModulusLimbs();
    secure_bytes random(s.key.RandomBytes());
    Limbs out(nn);
    // A blinding value that shares a factor with n (probability below
    // 2^-500) takes fresh ones; a failed check with e is a fault.
    for (int attempt = 0; attempt < 3; ++attempt) {
        s.random->fill(random);
        // A result is handed out only after Private has accepted it. This matters with CRT keys,
        // where a result wrong modulo just one prime can reveal a factor of n.
        if (s.key.Private(out.data(), x.data(), random)) return out;
    }
    throw std::runtime_error("RSA private operation: computation fault (the result failed the check with e)");
}

// Copies from secure storage into an ordinary vector, for ciphertexts and signatures, which are
// meant to be published.
std::vector<std::uint8_t> publicBytes(const secure_bytes& bytes) { return {bytes.begin(), bytes.end()}; }

Bytes hashOf(Hash::Algorithm hash, std::span<const std::uint8_t> message) {
    Bytes digest(Hash::DigestBytes(hash));
    Hash::Digest(hash, message, digest);
    return digest;
}

// ---- Key generation (FIPS 186-5 A.1.3) ---------------------------------------------------

// floor(sqrt(2) 2^63): a prime's top 64 bits must exceed it.
constexpr Limb Sqrt2Top = 0xB504F333F9DE6484;

// The top 64 bits of a number of exactly `bits` >= 64 bits.
Limb topBits(const Limbs& x, std::size_t bits) {
    // For 1030 bits low is 966, so limb is 15 and shift is 6: the result joins the upper 58 bits
    // of x[15] with the low 6 bits of x[16].
    const std::size_t low = bits - 64;
    const std::size_t limb = low / 64;
    const unsigned shift = static_cast<unsigned>(low % 64);
    Limb top = x[limb] >> shift;
    // The test for shift 0 is needed because shifting a 64-bit value by 64 is undefined; in that
    // case x[limb] is already the whole answer.
    if (shift != 0 && limb + 1 < x.size()) top |= x[limb + 1] << (64 - shift);
    return top;
}

// Euclid's algorithm; gcd64(a, 0) is a, which findPrime relies on when w - 1 is a multiple of e.
Limb gcd64(Limb a, Limb b) {
    while (b != 0) {
        const Limb t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// A probable prime of `bits` bits by A.1.3 steps 4 (p) or 5 (q, with
// |p - q| > 2^(bits - 100) when `other` is given), or nothing after the
// 5 bits draws A.1.3 allows: about 1.5 % of the searches, since only 29 % of
// the draws pass the sqrt(2) bound.
std::optional<Limbs> findPrime(std::size_t bits, std::uint64_t e, RandomSource& random, const Limbs* other) {
    const std::size_t bytes = (bits + 7) / 8;
    const std::size_t limbs = (bits + 63) / 64;
    secure_bytes drawn(bytes);
    Limbs bound(limbs, 0);  // 2^(bits - 100)
    // For 1024 bits this is bit 924: limb 14, bit 28.
    bound[(bits - 100) / 64] = Limb{1} << ((bits - 100) % 64);
    Limbs difference(limbs);
    const int rounds = RsaKeys::MillerRabinRounds(bits);
    for (std::size_t i = 0; i < 5 * bits; ++i) {
        random.fill(drawn);
        // Clears the bits above `bits` in the most significant byte: 1025 bits take 129 bytes, and
        // the mask 0xff >> 7 keeps one bit of the first.
        drawn[0] &= static_cast<std::uint8_t>(0xff >> (8 * bytes - bits));
        drawn[bytes - 1] |= 1;
        Limbs w = RsaKeys::LimbsFromBytes(drawn);
        // Restores a fixed length, since topBits and the comparisons below read all `limbs` limbs.
        w.resize(limbs, 0);
        // Two primes above sqrt(2) 2^(bits - 1) have a product above 2^(2 bits - 1), so n gets its
        // full length. Equality is refused too, because the truncated constant lies just below the
        // true bound.
        if (topBits(w, bits) <= Sqrt2Top) continue;
        if (other != nullptr) {
            // Limbs are unsigned, so the smaller number is taken from the larger to get |p - q|.
            if (Kernels::Cmp(w.data(), other->data(), limbs) >= 0) {
                Kernels::SubN(difference.data(), w.data(), other->data(), limbs);
            } else {
                Kernels::SubN(difference.data(), other->data(), w.data(), limbs);
            }
            // This also refuses q = p, whose difference is 0.
            if (Kernels::Cmp(difference.data(), bound.data(), limbs) <= 0) continue;
        }
        // gcd(w - 1, e) = 1, with w - 1 reduced mod e first.
        Limbs wMinus1 = w;
        wMinus1[0] -= 1;  // w is odd
        // e needs an inverse modulo lcm(p - 1, q - 1), so it may share no factor with w - 1. If e
        // divides w - 1 the residue is 0, the gcd is e itself, and the draw is dropped.
        if (gcd64(e, Kernels::Mod1(wMinus1.data(), limbs, e)) != 1) continue;
        // The cheap test goes first and spares most composites the modular powers of Miller-Rabin.
        if (!RsaKeys::PassesTrialDivision(w)) continue;
        if (RsaKeys::MillerRabin(w, rounds, random)) return w;
    }
    return std::nullopt;
}

// Searches that may fail before generate gives up (a chance of 0.015^16).
constexpr int MaxSearches = 16;

Bytes bytesOfLimbs(const Limbs& x) {
    // Eight bytes per limb hold any value; the zeros in front are then skipped, because bitLength
    // and the size comparisons need a first byte that is not zero.
    const secure_bytes full = RsaKeys::BytesFromLimbs(x.data(), x.size(), 8 * x.size());
    std::size_t skip = 0;
    while (skip < full.size() && full[skip] == 0) ++skip;
    return Bytes(full.begin() + static_cast<std::ptrdiff_t>(skip), full.end());
}

// The private state of parts that checkParts has passed.
std::shared_ptr<const RsaPrivateKey::State> makePrivateState(RSAKeyFile::PrivateParts parts, RandomSource& random) {
    // Taken from copies of n and e, as `parts` itself is moved into the private state further
    // down.
    auto publicState = makePublicState({parts.n, parts.e});
    const auto limbs = [](const Bytes& b) { return RsaKeys::LimbsFromBytes(b); };
    const Limbs n = limbs(parts.n), e = limbs(parts.e), p = limbs(parts.p), q = limbs(parts.q), dp = limbs(parts.dp),
                dq = limbs(parts.dq), qinv = limbs(parts.qinv);
    if (p.empty() || q.empty() || !isOdd(parts.p) || !isOdd(parts.q) || bitLength(parts.p) < 2 ||
        bitLength(parts.q) < 2) {
        badKey("primes must be odd and above 1");
    }
    // The limb vectors were made before this point, so moving `parts` in the first initializer
    // does not disturb the key built in the third.
    return std::shared_ptr<const RsaPrivateKey::State>(new RsaPrivateKey::State{
        std::move(parts), std::move(publicState), RSAConstTime::Key({n, e, p, q, dp, dq, qinv}), &random});
}

// check()'s relations on the parts, by the BigNum module (not constant time).
void checkParts(const RSAKeyFile::PrivateParts& parts, RandomSource& random) {
    cxx::StartRsa();
    const Number n = numberOf(parts.n), e = numberOf(parts.e), d = numberOf(parts.d), p = numberOf(parts.p),
                 q = numberOf(parts.q), dp = numberOf(parts.dp), dq = numberOf(parts.dq),
                 qinv = numberOf(parts.qinv);
    if (p * q != n) badKey("n is not p q");
    const Number p1 = p - 1;
    const Number q1 = q - 1;
    const Number lambda = lcm(p1, q1);
    if (d <= 0 || d >= n) badKey("d is not in (0, n)");
    // Testing modulo the lcm accepts d computed either way. For p = 11, q = 17, e = 3 the lcm is
    // 80 and (p - 1)(q - 1) is 160: both d = 27 and d = 107 pass, as 81 and 321 are 1 mod 80.
    if ((d * e) % lambda != 1) badKey("d e is not 1 mod lcm(p - 1, q - 1)");
    if (dp != d % p1) badKey("dp is not d mod (p - 1)");
    if (dq != d % q1) badKey("dq is not d mod (q - 1)");
    // The range leaves a single valid value: for p = 11, q = 17 it is 2 (34 = 3 * 11 + 1), and 13
    // is refused although 17 * 13 is also 1 mod 11.
    if (qinv <= 0 || qinv >= p || (q * qinv) % p != 1) badKey("qinv is not the inverse of q mod p");
    // The costly primality tests come last, after the arithmetic relations have passed.
    for (const Bytes* prime : {&parts.p, &parts.q}) {
        const Limbs w = RsaKeys::LimbsFromBytes(*prime);
        if (bitLength(*prime) < 3 || !RsaKeys::MillerRabin(w, RsaKeys::MillerRabinRounds(bitLength(*prime)), random)) {
            badKey(prime == &parts.p ? "p is not prime" : "q is not prime");
        }
    }
}

}  // namespace

// ---- Helpers of rsa_internal.hpp -------------------------------------------------------------

namespace RsaKeys {

// Gives the shortest limb form, with zero as an empty vector. Code that needs a fixed length must
// resize the result itself.
Limbs LimbsFromBytes(std::span<const std::uint8_t> bytes) {
    Limbs out((bytes.size() + 7) / 8);
    RSAConstTime::LimbsFromBytes(out.data(), out.size(), bytes);
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
}

// The result has k bytes whatever the value, so a ciphertext or signature keeps its leading zeros.
secure_bytes BytesFromLimbs(const Limb* limbs, std::size_t n, std::size_t k) {
    secure_bytes out(k);
    RSAConstTime::BytesFromLimbs(out, limbs, n);
    return out;
}

// Larger random composites are less likely to pass a round, so fewer rounds are enough: the primes
// of a 2048-bit key have 1024 bits and get 5, those of a 3072-bit key get 4.
int MillerRabinRounds(std::size_t bits) {
    if (bits <= 512) return 7;
    if (bits <= 1024) return 5;
    return 4;
}

// Reports whether w has no divisor among the small odd primes. A w that is itself one of them is
// refused as well, so this suits large candidates.
bool PassesTrialDivision(std::span<const Limb> w) {
    // Products of consecutive small primes below 2^64, each reduced once.
    const auto& primes = Primes::SmallPrimes;
    // Factor 2 is left out because findPrime makes its candidates odd.
    std::size_t k = 1;  // SmallPrimes[0] is 2
    // A zero entry ends the table early.
    while (k < primes.size() && primes[k] != 0) {
        // The product grows while the next factor still fits: comparing with the maximum divided
        // by the prime detects the overflow before it happens.
        Limb product = 1;
        const std::size_t first = k;
        while (k < primes.size() && primes[k] != 0 && product <= ~Limb{0} / primes[k]) product *= primes[k++];
        // One long division serves the whole group, since w and its residue have the same
        // remainder for each prime in the product. With 3, 5 and 7 alone, 1001 mod 105 is 56, and
        // 56 mod 7 is 0, so 7 divides 1001.
        const Limb residue = Kernels::Mod1(w.data(), w.size(), product);
        for (std::size_t j = first; j < k; ++j) {
            if (residue % primes[j] == 0) return false;
        }
    }
    return true;
}

// Miller-Rabin: writes w - 1 as m 2^a with m odd, then raises random bases to m and squares. False
// means w is composite; true means no base showed it. w must be odd, above 1, and have a top limb
// that is not zero.
bool MillerRabin(std::span<const Limb> w, int rounds, RandomSource& random) {
    const std::size_t n = w.size();
    const RSAConstTime::Modulus mod(w.data(), n);
    // A single allocation holds the seven n-limb values, then the scratch space, then the power
    // table; the pointers below must add up to this size.
    Limbs space(7 * n + mod.ScratchLimbs() + mod.PowerTableLimbs());
    Limb* const m = space.data();  // (w - 1) / 2^a
    Limb* const minusOne = m + n;  // w - 1 in the domain
    Limb* const zero = minusOne + n;
    Limb* const b = zero + n;
    Limb* const z = b + n;
    Limb* const wMinus3 = z + n;
    Limb* const bMont = wMinus3 + n;
    Limb* const scratch = bMont + n;
    Limb* const table = scratch + mod.ScratchLimbs();
    std::copy(w.begin(), w.end(), m);
    // w is odd, so the subtraction cannot borrow from the next limb.
    m[0] -= 1;
    // Counts the trailing zero bits of w - 1. For w = 13, w - 1 is 12, so a = 2 and m becomes 3.
    std::size_t a = 0;
    while (((m[a / 64] >> (a % 64)) & 1) == 0) ++a;
    for (std::size_t s = a; s > 0;) {
        // Each shift stays below the limb width of 64, so a = 100 is done as 63 and then 37.
        const unsigned step = static_cast<unsigned>(std::min<std::size_t>(s, 63));
        Kernels::RShift(m, m, n, step);
        s -= step;
    }
    std::fill(zero, zero + n, Limb{0});
    // Computed as 0 - 1 in Montgomery form, so that z can be compared with it directly and need
    // not be converted back.
    mod.Sub(minusOne, zero, mod.One(), scratch);
    std::copy(w.begin(), w.end(), wMinus3);
    Kernels::Sub1(wMinus3, wMinus3, n, 3);

    // Counting from the top limb is why it must not be zero: __builtin_clzll(0) is undefined.
    const std::size_t bits = 64 * n - static_cast<std::size_t>(__builtin_clzll(w[n - 1]));
    secure_bytes drawn((bits + 7) / 8);
    for (int round = 0; round < rounds; ++round) {
        // b uniform in [2, w - 2]: a draw of bits(w) bits, kept when 1 < b < w - 1.
        for (;;) {
            random.fill(drawn);
            drawn[0] &= static_cast<std::uint8_t>(0xff >> (8 * drawn.size() - bits));
            const Limbs x = LimbsFromBytes(drawn);
            // Clearing b first matters because x may have fewer than n limbs, and the last round's
            // upper limbs would remain.
            std::fill(b, b + n, Limb{0});
            std::copy(x.begin(), x.end(), b);
            Limbs bMinus2(b, b + n);
            if (Kernels::Sub1(bMinus2.data(), bMinus2.data(), n, 2) != 0) continue;  // b < 2
            if (Kernels::Cmp(bMinus2.data(), wMinus3, n) <= 0) break;                // b - 2 <= w - 4
        }
        // The power and the squarings work in Montgomery form, so the base is converted once per
        // round.
        mod.ToMont(bMont, b, n, scratch);
        mod.Power(z, bMont, m, n, table, scratch);
        // b^m being 1 or -1 is what a prime may give, so this base proves nothing and the next
        // round starts.
        if (std::equal(z, z + n, mod.One()) || std::equal(z, z + n, minusOne)) continue;
        bool composite = true;
        // At most a - 1 squarings follow. For w = 13 and b = 2, z is 2^3 = 8 and one squaring
        // gives 64 = -1 mod 13, so the base passes; for w = 15, a is 1, z is 8, and w is composite
        // at once.
        for (std::size_t j = 1; j < a; ++j) {
            mod.Mul(z, z, z, scratch);
            if (std::equal(z, z + n, minusOne)) {
                composite = false;
                break;
            }
            // Reaching 1 without passing -1 exposes a square root of 1 other than 1 and -1, which
            // a prime modulus does not have; further squares would stay 1.
            if (std::equal(z, z + n, mod.One())) break;
        }
        if (composite) return false;
    }
    return true;
}

}  // namespace RsaKeys

// ---- RsaPublicKey ------------------------------------------------------------------------------

RandomSource& default_random() {
    // Keys store the address of their source, and static storage keeps that address valid while
    // the program runs.
    static SystemRandom source;
    return source;
}

RsaPublicKey::RsaPublicKey(const Number& n, const Number& e) {
    // Tested before bytesOf, which has no notion of a sign.
    if (n.sign() <= 0 || e.sign() <= 0) badKey("n and e must be positive");
    state_ = makePublicState({bytesOf(n), bytesOf(e)});
}

// Any format other than pkcs1 is read as SubjectPublicKeyInfo. The parts then pass the same checks
// as those of the Number constructor.
RsaPublicKey RsaPublicKey::from_der(std::span<const std::uint8_t> der, RsaKeyFormat format) {
    return RsaPublicKey(makePublicState(format == RsaKeyFormat::pkcs1 ? RSAKeyFile::ReadRsaPublicKey(der)
                                                                      : RSAKeyFile::ReadSubjectPublicKeyInfo(der)));
}

// The PEM label alone decides the format, so the caller does not name one; a private key's label
// is refused.
RsaPublicKey RsaPublicKey::from_pem(std::string_view pem) {
    const RSAKeyFile::PemBlock block = RSAKeyFile::ReadPem(pem);
    if (block.label == RSAKeyFile::PublicKeyInfoLabel) return from_der(block.der, RsaKeyFormat::spki);
    if (block.label == RSAKeyFile::RsaPublicKeyLabel) return from_der(block.der, RsaKeyFormat::pkcs1);
    throw std::invalid_argument("RSA key file: PEM label \"" + block.label + "\" is not a public key's");
}

std::vector<std::uint8_t> RsaPublicKey::to_der(RsaKeyFormat format) const {
    const Bytes der = format == RsaKeyFormat::pkcs1 ? RSAKeyFile::WriteRsaPublicKey(state_->parts)
                                                    : RSAKeyFile::WriteSubjectPublicKeyInfo(state_->parts);
    return {der.begin(), der.end()};
}

std::string RsaPublicKey::to_pem(RsaKeyFormat format) const {
    return RSAKeyFile::WritePem(format == RsaKeyFormat::pkcs1 ? RSAKeyFile::RsaPublicKeyLabel
                                                              : RSAKeyFile::PublicKeyInfoLabel,
                                to_der(format));
}

Number RsaPublicKey::n() const { return numberOf(state_->parts.n); }
Number RsaPublicKey::e() const { return numberOf(state_->parts.e); }
std::size_t RsaPublicKey::bits() const { return state_->bits; }
std::size_t RsaPublicKey::size() const { return state_->k; }

std::vector<std::uint8_t> RsaPublicKey::encrypt_oaep(std::span<const std::uint8_t> message, RandomSource& random,
                                                     Hash::Algorithm hash, std::span<const std::uint8_t> label,
                                                     std::optional<Hash::Algorithm> mgf1_hash) const {
    const std::size_t h = Hash::DigestBytes(hash);
    const std::size_t k = state_->k;
    // The first test makes sure that the fixed 2h + 2 bytes fit before the message limit is asked
    // for. With k = 256 and SHA-256 that limit is 256 - 66 = 190 bytes.
    if (k < 2 * h + 2 || message.size() > RsaPadding::OaepMaxMessage(hash, k)) {
        throw std::invalid_argument("RSA OAEP encryption: message longer than the key takes");
    }
    secure_bytes seed(h);
    // A fresh seed makes two encryptions of the same message differ.
    random.fill(seed);
    const Bytes em = RsaPadding::OaepEncode({hash, mgf1_hash.value_or(hash)}, k, message, label, seed);
    // An OAEP block starts with a zero byte, so as a number it is below n, as publicOperation
    // requires.
    Limbs x = RsaKeys::LimbsFromBytes(em);
    x.resize(state_->modulus.Length(), 0);
    const Limbs c = publicOperation(*state_, x);
    return publicBytes(RsaKeys::BytesFromLimbs(c.data(), c.size(), k));
}

bool RsaPublicKey::verify_pss(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                              Hash::Algorithm hash, std::size_t salt_length,
                              std::optional<Hash::Algorithm> mgf1_hash) const {
    const std::optional<Limbs> s = representative(*state_, signature);
    // A signature of the wrong length or not below n is simply invalid, not an error of the
    // caller.
    if (!s) return false;
    const Limbs m = publicOperation(*state_, *s);
    // One bit less than n keeps the encoded number below it. 2048 bits give emLen = 256 = k, but
    // 2049 bits give emLen = 256 and k = 257, the case the test on full[0] is for.
    const std::size_t emBits = state_->bits - 1;
    const std::size_t emLen = (emBits + 7) / 8;
    const secure_bytes full = RsaKeys::BytesFromLimbs(m.data(), m.size(), state_->k);
    // EM is the low emLen bytes; a k-byte representative has one more (zero).
    if (full.size() > emLen && full[0] != 0) return false;
    const std::span<const std::uint8_t> em(full.data() + (full.size() - emLen), emLen);
    // Stays empty for any_salt_length, in which case no particular length is demanded.
    std::optional<std::size_t> saltLength;
    if (salt_length == default_salt_length) saltLength = Hash::DigestBytes(hash);
    if (salt_length != default_salt_length && salt_length != any_salt_length) saltLength = salt_length;
    return RsaPadding::PssVerify({hash, mgf1_hash.value_or(hash)}, hashOf(hash, message), em, emBits, saltLength);
}

bool RsaPublicKey::verify_pkcs1v15(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                                   Hash::Algorithm hash) const {
    // The whole expected block is built and compared with the recovered one, so no padding has to
    // be parsed and no variant of it can pass.
    const std::optional<Bytes> expected = RsaPadding::Pkcs1v15Encode(hash, hashOf(hash, message), state_->k);
    // A hash without an encoding is the caller's mistake and throws, whatever the signature looks
    // like.
    if (!expected) throw std::invalid_argument("RSA PKCS #1 v1.5 signatures: SHA-224, SHA-256, SHA-384 or SHA-512 only");
    const std::optional<Limbs> s = representative(*state_, signature);
    if (!s) return false;
    const Limbs m = publicOperation(*state_, *s);
    const secure_bytes em = RsaKeys::BytesFromLimbs(m.data(), m.size(), state_->k);
    return std::equal(em.begin(), em.end(), expected->begin(), expected->end());
}

// ---- RsaPrivateKey -----------------------------------------------------------------------------

RsaPrivateKey RsaPrivateKey::generate(std::size_t bits, RandomSource& random, std::uint64_t e, Size size) {
    // An even size splits into two primes of bits / 2 each. Size::legacy adds 1024 and nothing
    // else.
    const bool allowed = (bits >= 2048 && bits <= 8192 && bits % 2 == 0) || (size == Size::legacy && bits == 1024);
    if (!allowed) throw std::invalid_argument("RSA key generation: 2048 to 8192 bits (even), or 1024 as legacy");
    if (e % 2 == 0 || e < 65537) throw std::invalid_argument("RSA key generation: e must be odd and at least 65537");
    cxx::StartRsa();
    const std::size_t half = bits / 2;
    // The counter covers failed prime searches; a restart because of a short d does not raise it.
    for (int failures = 0;;) {
        const std::optional<Limbs> p = findPrime(half, e, random, nullptr);
        // q is searched for only once p exists, and receives p so that the two lie far enough
        // apart.
        const std::optional<Limbs> q = p ? findPrime(half, e, random, &*p) : std::nullopt;
        if (!q) {
            // A.1.3 returns FAILURE; the generation starts again with fresh draws.
            if (++failures == MaxSearches) {
                throw std::runtime_error("RSA key generation: no prime found in 16 searches of 5 (bits / 2) draws");
            }
            continue;
        }
        RSAKeyFile::PrivateParts parts;
        parts.p = bytesOfLimbs(*p);
        parts.q = bytesOfLimbs(*q);
        const Number pn = numberOf(parts.p), qn = numberOf(parts.q), en = Number(e);
        const Number p1 = pn - 1;
        const Number q1 = qn - 1;
        const Number lambda = lcm(p1, q1);
        // The inverse exists because findPrime accepted only primes with gcd(prime - 1, e) = 1.
        const Number d = inverse(en, lambda);
        if (d.bit_length() <= half) continue;  // A.1.1 step 3: d > 2^(nlen/2), else new primes
        parts.n = bytesOf(pn * qn);
        parts.e = bytesOf(en);
        parts.d = bytesOf(d);
        parts.dp = bytesOf(d % p1);
        parts.dq = bytesOf(d % q1);
        parts.qinv = bytesOf(inverse(qn, pn));
        // The sqrt(2) bound on both primes already implies this length; the test stops a key that
        // breaks that rule.
        if (bitLength(parts.n) != bits) throw std::runtime_error("RSA key generation: n has the wrong length");
        RsaPrivateKey key(makePrivateState(std::move(parts), random));
        // Pairwise consistency (SP 800-56B 6.4.1.1): the private operation
        // undoes the public one on a random value.
        const RsaPublicKey::State& pub = *key.state_->publicState;
        // One byte fewer than n has, so the value is below n without any comparison.
        secure_bytes drawn(pub.k - 1);
        random.fill(drawn);
        Limbs x = RsaKeys::LimbsFromBytes(drawn);
        x.resize(pub.modulus.Length(), 0);
        const Limbs c = publicOperation(pub, x);
        const Limbs back = privateOperation(*key.state_, c);
        // Both sides were padded to the modulus length, so comparing the vectors compares the
        // numbers.
        if (back != x) throw std::runtime_error("RSA key generation: pairwise consistency check failed");
        return key;
    }
}

RsaPrivateKey::RsaPrivateKey(const Number& n, const Number& e, const Number& d, const Number& p, const Number& q,
                             const Number& dp, const Number& dq, const Number& qinv, RandomSource& random) {
    for (const Number* part : {&n, &e, &d, &p, &q, &dp, &dq, &qinv}) {
        // bytesOf would misread a minus sign, so this must come before the conversion.
        if (part->sign() < 0) badKey("parts must not be negative");
    }
    // The order must follow the fields of PrivateParts; they share one type, so the compiler would
    // not notice a swap.
    RSAKeyFile::PrivateParts parts{bytesOf(n), bytesOf(e), bytesOf(d), bytesOf(p), bytesOf(q),
                                   bytesOf(dp), bytesOf(dq), bytesOf(qinv)};
    // Called for its checks alone: an n that is even or out of range is refused before checkParts
    // computes with it.
    makePublicState({parts.n, parts.e});
    checkParts(parts, random);
    state_ = makePrivateState(std::move(parts), random);
}

// Runs the same checks in the same order as the constructor from Numbers, so a parsed key gets no
// shortcut. Any format other than pkcs1 is read as PrivateKeyInfo.
RsaPrivateKey RsaPrivateKey::from_der(std::span<const std::uint8_t> der, RsaKeyFormat format, RandomSource& random) {
    RSAKeyFile::PrivateParts parts =
        format == RsaKeyFormat::pkcs1 ? RSAKeyFile::ReadRsaPrivateKey(der) : RSAKeyFile::ReadPrivateKeyInfo(der);
    makePublicState({parts.n, parts.e});
    checkParts(parts, random);
    return RsaPrivateKey(makePrivateState(std::move(parts), random));
}

// As for public keys the label decides the format, and a public key's label is refused.
RsaPrivateKey RsaPrivateKey::from_pem(std::string_view pem, RandomSource& random) {
    const RSAKeyFile::PemBlock block = RSAKeyFile::ReadPem(pem);
    if (block.label == RSAKeyFile::PrivateKeyInfoLabel) return from_der(block.der, RsaKeyFormat::pkcs8, random);
    if (block.label == RSAKeyFile::RsaPrivateKeyLabel) return from_der(block.der, RsaKeyFormat::pkcs1, random);
    throw std::invalid_argument("RSA key file: PEM label \"" + block.label + "\" is not a private key's");
}

secure_bytes RsaPrivateKey::to_der(RsaKeyFormat format) const {
    return format == RsaKeyFormat::pkcs1 ? RSAKeyFile::WriteRsaPrivateKey(state_->parts)
                                         : RSAKeyFile::WritePrivateKeyInfo(state_->parts);
}

secure_bytes RsaPrivateKey::to_pem(RsaKeyFormat format) const {
    const secure_bytes der = to_der(format);
    std::string text = RSAKeyFile::WritePem(
        format == RsaKeyFormat::pkcs1 ? RSAKeyFile::RsaPrivateKeyLabel : RSAKeyFile::PrivateKeyInfoLabel, der);
    // WritePem returns an ordinary string, so the text is copied to secure storage and the string
    // wiped.
    secure_bytes out(text.begin(), text.end());
    Heap::Wipe(text.data(), text.size());
    return out;
}

// Shares the state, so the result stays usable after the private key is gone.
RsaPublicKey RsaPrivateKey::public_key() const { return RsaPublicKey(state_->publicState); }

// Repeats the import checks on the stored parts; the Miller-Rabin bases come from the key's own
// source, so a deterministic source advances.
void RsaPrivateKey::check() const { checkParts(state_->parts, *state_->random); }

secure_bytes RsaPrivateKey::decrypt_oaep(std::span<const std::uint8_t> ciphertext, Hash::Algorithm hash,
                                         std::span<const std::uint8_t> label,
                                         std::optional<Hash::Algorithm> mgf1_hash) const {
    const RsaPublicKey::State& pub = *state_->publicState;
    const std::size_t h = Hash::DigestBytes(hash);
    // The length and the range of c are public; one error for every failure.
    const std::optional<Limbs> c = representative(pub, ciphertext);
    // The size test keeps keys too small for this hash away from the decoder.
    if (!c || pub.k < 2 * h + 2) throw rsa_decryption_error();
    const Limbs m = privateOperation(*state_, *c);
    const secure_bytes em = RsaKeys::BytesFromLimbs(m.data(), m.size(), pub.k);
    std::optional<Bytes> message = RsaPadding::OaepDecode({hash, mgf1_hash.value_or(hash)}, em, label);
    // The same exception as for a ciphertext out of range: telling the cases apart would reveal
    // something about the decrypted block.
    if (!message) throw rsa_decryption_error();
    return std::move(*message);
}

std::vector<std::uint8_t> RsaPrivateKey::sign_pss(std::span<const std::uint8_t> message, Hash::Algorithm hash,
                                                  std::size_t salt_length,
                                                  std::optional<Hash::Algorithm> mgf1_hash) const {
    const RsaPublicKey::State& pub = *state_->publicState;
    const std::size_t h = Hash::DigestBytes(hash);
    const std::size_t sLen = salt_length == RsaPublicKey::default_salt_length ? h : salt_length;
    const std::size_t emBits = pub.bits - 1;
    // any_salt_length has a meaning for verification only. With 2048 bits and SHA-256 the block
    // has 256 bytes, which leaves room for a salt of up to 256 - 32 - 2 = 222.
    if (salt_length == RsaPublicKey::any_salt_length || (emBits + 7) / 8 < h + sLen + 2) {
        throw std::invalid_argument("RSA PSS signature: the salt does not fit the key");
    }
    secure_bytes salt(sLen);
    // The salt comes from the key's source, ahead of the blinding values; a replay with a
    // deterministic source depends on this order.
    state_->random->fill(salt);
    // With emBits one below the length of n, the encoded number is below n, as privateOperation
    // requires.
    const Bytes em = RsaPadding::PssEncode({hash, mgf1_hash.value_or(hash)}, hashOf(hash, message), salt, emBits);
    Limbs x = RsaKeys::LimbsFromBytes(em);
    x.resize(pub.modulus.Length(), 0);
    const Limbs s = privateOperation(*state_, x);
    return publicBytes(RsaKeys::BytesFromLimbs(s.data(), s.size(), pub.k));
}

std::vector<std::uint8_t> RsaPrivateKey::sign_pkcs1v15(std::span<const std::uint8_t> message,
                                                       Hash::Algorithm hash) const {
    const RsaPublicKey::State& pub = *state_->publicState;
    // Without a salt the block depends on the message, hash and key size alone, so signing again
    // gives the same signature; blinding does not change the result.
    const std::optional<Bytes> em = RsaPadding::Pkcs1v15Encode(hash, hashOf(hash, message), pub.k);
    if (!em) throw std::invalid_argument("RSA PKCS #1 v1.5 signatures: SHA-224, SHA-256, SHA-384 or SHA-512 only");
    // The block starts with the bytes 00 01, so its number is below n; the conversion drops the
    // zero limbs in front and the resize puts them back.
    Limbs x = RsaKeys::LimbsFromBytes(*em);
    x.resize(pub.modulus.Length(), 0);
    const Limbs s = privateOperation(*state_, x);
    return publicBytes(RsaKeys::BytesFromLimbs(s.data(), s.size(), pub.k));
}

// These accessors convert the stored bytes on every call, so code that needs a part repeatedly
// should keep the Number.
Number RsaPrivateKey::n() const { return numberOf(state_->parts.n); }
Number RsaPrivateKey::e() const { return numberOf(state_->parts.e); }
Number RsaPrivateKey::d() const { return numberOf(state_->parts.d); }
Number RsaPrivateKey::p() const { return numberOf(state_->parts.p); }
Number RsaPrivateKey::q() const { return numberOf(state_->parts.q); }
std::size_t RsaPrivateKey::bits() const { return state_->publicState->bits; }
std::size_t RsaPrivateKey::size() const { return state_->publicState->k; }

}  // namespace wordcrypt
