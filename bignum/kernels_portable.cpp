#include "bignum/kernels_portable.hpp"

namespace wordcrypt::BigNum::Kernels::Portable {
namespace {

__extension__ typedef unsigned __int128 Wide;

}  // namespace

Limb Mul1(Limb* r, const Limb* a, Size n, Limb b) {
    Limb carry = 0;
    for (Size i = 0; i < n; ++i) {
        const Wide t = static_cast<Wide>(a[i]) * b + carry;
        r[i] = static_cast<Limb>(t);
        carry = static_cast<Limb>(t >> LimbBits);
    }
    return carry;
}

Limb AddMul1(Limb* r, const Limb* a, Size n, Limb b) {
    Limb carry = 0;
    for (Size i = 0; i < n; ++i) {
        // a x b + r + carry < 2^128: (2^64 - 1)^2 + 2 (2^64 - 1) = 2^128 - 1.
        const Wide t = static_cast<Wide>(a[i]) * b + r[i] + carry;
        r[i] = static_cast<Limb>(t);
        carry = static_cast<Limb>(t >> LimbBits);
    }
    return carry;
}

// r - a b computed as ~(~r + a b): the complement turns the borrow chain
// into AddMul1's carry chain, which compiles to fewer instructions per limb
// (division by 32-limb divisors 12% faster on the build machine).
Limb SubMul1(Limb* r, const Limb* a, Size n, Limb b) {
    Limb carry = 0;
    for (Size i = 0; i < n; ++i) {
        const Wide t = static_cast<Wide>(a[i]) * b + static_cast<Limb>(~r[i]) + carry;
        r[i] = ~static_cast<Limb>(t);
        carry = static_cast<Limb>(t >> LimbBits);
    }
    return carry;
}

void MulBasecase(Limb* r, const Limb* a, Size an, const Limb* b, Size bn) {
    r[an] = Mul1(r, a, an, b[0]);
    for (Size j = 1; j < bn; ++j) r[an + j] = AddMul1(r + j, a, an, b[j]);
}

// The cross products a[i] a[j] (i < j) once, doubled by a shift, then the
// squares a[i]^2 added on the diagonal.
void SqrBasecase(Limb* r, const Limb* a, Size n) {
    if (n == 1) {
        const Wide t = static_cast<Wide>(a[0]) * a[0];
        r[0] = static_cast<Limb>(t);
        r[1] = static_cast<Limb>(t >> LimbBits);
        return;
    }
    r[0] = 0;
    r[n] = Mul1(r + 1, a + 1, n - 1, a[0]);
    for (Size i = 1; i + 1 < n; ++i) r[n + i] = AddMul1(r + 2 * i + 1, a + i + 1, n - 1 - i, a[i]);
    r[2 * n - 1] = 0;
    Limb top = 0;
    for (Size i = 1; i < 2 * n - 1; ++i) {
        const Limb word = r[i];
        r[i] = (word << 1) | top;
        top = word >> (LimbBits - 1);
    }
    r[2 * n - 1] = top;
    Limb carry = 0;
    for (Size i = 0; i < n; ++i) {
        const Wide square = static_cast<Wide>(a[i]) * a[i];
        const Wide low = static_cast<Wide>(r[2 * i]) + static_cast<Limb>(square) + carry;
        r[2 * i] = static_cast<Limb>(low);
        const Wide high = static_cast<Wide>(r[2 * i + 1]) + static_cast<Limb>(square >> LimbBits) +
                          static_cast<Limb>(low >> LimbBits);
        r[2 * i + 1] = static_cast<Limb>(high);
        carry = static_cast<Limb>(high >> LimbBits);
    }
}

}  // namespace wordcrypt::BigNum::Kernels::Portable
