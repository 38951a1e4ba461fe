#include "rsa/rsa.hpp"

namespace wordcrypt::RSA {

using namespace BigNum;

namespace {
bool initialised = false;
}  // namespace

void Init() {
    if (initialised) return;
    initialised = true;
    BigNum::Init();
    RSAKeys::Init();
}

BN Encrypt(BN m, RSAKeys::RSAKeyType key) { return ModularPower(m, key.public_, key.n); }

BN Decrypt(BN c, RSAKeys::RSAKeyType key) {
    BN m1 = ModularPower(c, key.dp, key.p);
    BN m2 = ModularPower(c, key.dq, key.q);
    BN diff = Diff(m1, m2);
    Discard(m1);
    BN product = Prod(key.qinv, diff);
    Discard(diff);

    // Divide truncates, so h has the sign of the product: negative when
    // m1 < m2, and then one addition of p makes it the least residue.
    BN quotient = nullptr;
    BN h = nullptr;
    Divide(product, key.p, quotient, h);
    Discard(quotient);
    Discard(product);
    if (Sign(h) < 0) {
        BN corrected = Sum(h, key.p);
        Discard(h);
        h = corrected;
    }
    BN hq = Prod(h, key.q);
    Discard(h);
    BN result = Sum(m2, hq);
    Discard(m2);
    Discard(hq);
    return result;
}

}  // namespace wordcrypt::RSA
