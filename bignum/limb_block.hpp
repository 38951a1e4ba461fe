// One heap block of limbs (bignum/kernels.hpp) that lives for a scope: the
// scratch of the sibling modules' fast paths (Primes, RSAGenerate).
#pragma once

#include <algorithm>

#include "bignum/kernels.hpp"
#include "platform/heap.hpp"
#include "platform/rts.hpp"

namespace wordcrypt::BigNum {

class LimbBlock {
public:
    // Stops with the report for an invalid location (#3) when the heap is
    // exhausted.
    explicit LimbBlock(Kernels::Size limbs) : bytes_(std::max<Kernels::Size>(limbs, 1) * sizeof(Kernels::Limb)) {
        data_ = static_cast<Kernels::Limb*>(Heap::Allocate(bytes_));
        RTS::Check(data_ != nullptr, RTS::Error::InvalidLocation);
    }
    ~LimbBlock() { Heap::Release(data_, bytes_); }
    LimbBlock(const LimbBlock&) = delete;
    LimbBlock& operator=(const LimbBlock&) = delete;
    Kernels::Limb* get() const { return data_; }

private:
    Kernels::Size bytes_;
    Kernels::Limb* data_;
};

}  // namespace wordcrypt::BigNum
