// SPDX-License-Identifier: Apache-2.0
// The consumer project's own support/types.hpp (see platform/console.hpp).
#pragma once

namespace consumer::types {

struct Outcome {
    bool aes;
    bool rsa;
    bool cxx;
};

}  // namespace consumer::types
