// SPDX-License-Identifier: Apache-2.0
// wordcrypt_bench: the library's operations next to OpenSSL and GMP, in one
// run. Google Benchmark's flags apply; in addition --smoke runs every
// benchmark once, to prove the binary builds and runs.
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <openssl/crypto.h>

#include <cstring>
#include <string>

#include "wordcrypt/aes/aes.hpp"
#include "wordcrypt/aes/aes_impl.hpp"
#include "wordcrypt/aes/ghash_impl.hpp"
#include "bench/build_info.hpp"
#include "bench/common.hpp"
#include "wordcrypt/bignum/bignum.hpp"
#include "wordcrypt/bignum/kernels_cpu.hpp"
#include "wordcrypt/hash/hash_impl.hpp"
#include "wordcrypt/primes/primes.hpp"
#include "wordcrypt/rsa/crt_ifma.hpp"
#include "wordcrypt/rsa/rsa.hpp"
#include "wordcrypt/rsa/rsagenerate.hpp"

int main(int argc, char** argv) {
    namespace bench = wordcrypt::bench;
    bench::Plan plan;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            plan.smoke = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    wordcrypt::AES::Init();
    wordcrypt::BigNum::Init();
    wordcrypt::Primes::Init();
    wordcrypt::RSAGenerate::Init();
    wordcrypt::RSA::Init();

    benchmark::AddCustomContext("wordcrypt_build_type", std::string(bench::BuildInfo::buildType));
    benchmark::AddCustomContext("wordcrypt_compiler", std::string(bench::BuildInfo::compiler));
    benchmark::AddCustomContext("wordcrypt_flags", std::string(bench::BuildInfo::flags));
    benchmark::AddCustomContext("openssl_version", OpenSSL_version(OPENSSL_VERSION));
    benchmark::AddCustomContext("gmp_version", gmp_version);
    benchmark::AddCustomContext("wordcrypt_smoke", plan.smoke ? "yes" : "no");
    benchmark::AddCustomContext("wordcrypt_aes_impl", wordcrypt::AES::Impl::Active().name);
    benchmark::AddCustomContext("wordcrypt_ghash_impl", wordcrypt::AES::Ghash::Active().name);
    // WORDCRYPT_BIGNUM_KERNELS=portable or bmi2-adx forces those kernels.
    benchmark::AddCustomContext("wordcrypt_bignum_kernels", wordcrypt::BigNum::Kernels::CpuPathName());
    // The two half-size powers of a 2048-bit CRT decryption (the same variable forces ModularPower).
    benchmark::AddCustomContext("wordcrypt_rsa_crt_path",
                                wordcrypt::RSA::Ifma::Available() ? "avx512-ifma" : "modular-power");

    bench::RegisterAES(plan);
    bench::RegisterGCM(plan);
    bench::RegisterBigNum(plan);
    bench::RegisterPower(plan);
    bench::RegisterRSA(plan);
    bench::RegisterMemory(plan);
    bench::RegisterLayer(plan);
    bench::RegisterUsage(plan);
    bench::RegisterHuge(plan);
    // WORDCRYPT_HASH_IMPL forces the SHA-256 and SHA-512 paths.
    benchmark::AddCustomContext("wordcrypt_hash_impl", std::string(wordcrypt::Hash::Impl::Active256().name) + " / " +
                                                           wordcrypt::Hash::Impl::Active512().name);
    bench::RegisterHash(plan);
    bench::RegisterRsaKeys(plan);
    bench::RegisterNumber(plan);
    bench::RegisterCalls(plan);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
