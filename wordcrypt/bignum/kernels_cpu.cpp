// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/bignum/kernels_cpu.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <span>
#include <string_view>

#include "wordcrypt/bignum/kernels_portable.hpp"
#include "wordcrypt/platform/pathchoice.hpp"

namespace wordcrypt::BigNum::Kernels {
namespace {

// The portable reduction by products wins from 64 limbs: measured on the
// EPYC build machine (g++ 12 -O2, odd moduli with the top bit set, best of
// 7), RedcProducts / Redc at n = 48: 1.10, 64: 0.91, 80: 0.99, 96: 0.80,
// 128: 0.71, 256: 0.48.
constexpr Size PortableRedcProductsFrom = 64;
static_assert(PortableRedcProductsFrom >= RedcProductsMinLimbs);

constexpr CpuKernels PortableKernels = {
    "portable",           Portable::Mul1,        Portable::AddMul1, Portable::SubMul1,
    Portable::MulBasecase, Portable::SqrBasecase, Portable::Redc, PortableRedcProductsFrom, nullptr, nullptr,
};

const CpuKernels* best() {
    if (IfmaKernels() != nullptr) return IfmaKernels();
    const CpuKernels* x86 = X86Kernels();
    return x86 != nullptr ? x86 : &PortableKernels;
}

// The table of that name, if the processor can run it.
const CpuKernels* named(std::string_view name) {
    if (name == "best") return best();
    for (const CpuKernels* table : {&PortableKernels, X86Kernels(), IfmaKernels()}) {
        if (table != nullptr && name == table->name) return table;
    }
    return nullptr;
}

// The table WORDCRYPT_BIGNUM_KERNELS names, or with one line on the standard
// error the best when it names none the processor can run (unset or empty:
// the best, silently).
const CpuKernels* fromEnvironment() {
    const char* forced = std::getenv("WORDCRYPT_BIGNUM_KERNELS");
    const CpuKernels* table = forced != nullptr ? named(forced) : nullptr;
    if (table != nullptr) return table;
    table = best();
    if (forced != nullptr && *forced != '\0') {
        std::array<std::string_view, 4> names{"best"};
        std::size_t count = 1;
        while (count < names.size() && !Testing::AvailablePath(static_cast<unsigned>(count - 1)).empty()) {
            names[count] = Testing::AvailablePath(static_cast<unsigned>(count - 1));
            ++count;
        }
        PathChoice::WarnUnknown("WORDCRYPT_BIGNUM_KERNELS", forced, std::span(names).first(count), table->name);
    }
    return table;
}

// Set at the first use and by Testing::UsePath only; the tables are constant.
std::atomic<const CpuKernels*> chosen{nullptr};

}  // namespace

const CpuKernels& Cpu() {
    const CpuKernels* table = chosen.load(std::memory_order_acquire);
    if (table == nullptr) {
        // The environment is read once, by whichever thread comes first.
        static const CpuKernels* const initial = fromEnvironment();
        table = initial;
        chosen.store(table, std::memory_order_release);
    }
    return *table;
}

namespace Testing {

bool UsePath(std::string_view name) {
    const CpuKernels* table = named(name);
    if (table == nullptr) return false;
    chosen.store(table, std::memory_order_release);
    return true;
}

std::string_view AvailablePath(unsigned index) {
    if (index == 0) return PortableKernels.name;
    if (index == 1 && X86Kernels() != nullptr) return X86Kernels()->name;
    if (index == 2 && IfmaKernels() != nullptr) return IfmaKernels()->name;
    return {};
}

}  // namespace Testing

}  // namespace wordcrypt::BigNum::Kernels
