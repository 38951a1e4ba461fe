#include "bignum/kernels_cpu.hpp"

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "bignum/kernels_portable.hpp"

namespace wordcrypt::BigNum::Kernels {
namespace {

constexpr CpuKernels PortableKernels = {
    "portable",           Portable::Mul1,        Portable::AddMul1, Portable::SubMul1,
    Portable::MulBasecase, Portable::SqrBasecase, Portable::Redc,
};

const CpuKernels* best() {
    const CpuKernels* x86 = X86Kernels();
    return x86 != nullptr ? x86 : &PortableKernels;
}

const CpuKernels* fromEnvironment() {
    const char* forced = std::getenv("WORDCRYPT_BIGNUM_KERNELS");
    if (forced != nullptr && std::string_view(forced) == "portable") return &PortableKernels;
    return best();
}

// Set at the first use and by Testing::UsePath only; the tables are constant.
std::atomic<const CpuKernels*> chosen{nullptr};

}  // namespace

const CpuKernels& Cpu() {
    const CpuKernels* table = chosen.load(std::memory_order_acquire);
    if (table == nullptr) {
        // Every thread that races here computes the same table.
        table = fromEnvironment();
        chosen.store(table, std::memory_order_release);
    }
    return *table;
}

namespace Portable {

// GMP's redc_1 layout: the carry of row i is kept in t[i], which the row has
// made zero, and added in at the end.
Limb Redc(Limb* r, Limb* t, const Limb* m, Size n, Limb inv) {
    for (Size i = 0; i < n; ++i) t[i] = AddMul1(t + i, m, n, t[i] * inv);
    return AddN(r, t + n, t, n);
}

}  // namespace Portable

namespace Testing {

bool UsePath(std::string_view name) {
    const CpuKernels* table = nullptr;
    if (name == "portable") table = &PortableKernels;
    if (name == "best") table = best();
    if (X86Kernels() != nullptr && name == X86Kernels()->name) table = X86Kernels();
    if (table == nullptr) return false;
    chosen.store(table, std::memory_order_release);
    return true;
}

std::string_view AvailablePath(unsigned index) {
    if (index == 0) return PortableKernels.name;
    if (index == 1 && X86Kernels() != nullptr) return X86Kernels()->name;
    return {};
}

}  // namespace Testing

}  // namespace wordcrypt::BigNum::Kernels
