// SPDX-License-Identifier: Apache-2.0
#include "wordcrypt/bignum/kernels_cpu.hpp"

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "wordcrypt/bignum/kernels_portable.hpp"

namespace wordcrypt::BigNum::Kernels {
namespace {

constexpr CpuKernels PortableKernels = {
    "portable",           Portable::Mul1,        Portable::AddMul1, Portable::SubMul1,
    Portable::MulBasecase, Portable::SqrBasecase, Portable::Redc, nullptr, nullptr,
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

const CpuKernels* fromEnvironment() {
    const char* forced = std::getenv("WORDCRYPT_BIGNUM_KERNELS");
    const CpuKernels* table = forced != nullptr ? named(forced) : nullptr;
    return table != nullptr ? table : best();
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
