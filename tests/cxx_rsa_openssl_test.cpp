// SPDX-License-Identifier: Apache-2.0
// RsaPrivateKey and RsaPublicKey against OpenSSL's command-line tool, both
// ways: keys made here pass `openssl rsa -check` and load in `openssl pkey`
// in every file format; keys made by `openssl genpkey` (2048, 3072 and 4096
// bits) load here from PKCS #8 and PKCS #1 PEM and write back to OpenSSL's
// bytes; each side decrypts what the other encrypted with OAEP (`openssl
// pkeyutl`) and verifies what the other signed with PSS and PKCS #1 v1.5
// (`openssl dgst -sign/-verify`). Skipped, with a message, when the openssl
// program is not installed (scripts/install-deps.sh installs it).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wordcrypt/cxx/rsa.hpp"

namespace wordcrypt {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The shell exits with a non-zero status when it cannot find the program, so 0 means that openssl
// was found and ran. Both output streams are dropped to keep the test log readable.
bool HaveOpenSsl() { return std::system("openssl version >/dev/null 2>&1") == 0; }

// Runs a shell command; its standard output (standard error is dropped), and
// whether it exited with 0.
struct ShellResult {
    std::string out;
    bool ok;
};
// The redirection is appended to the command text, so it applies to the last program named there;
// callers pass one program at a time. The result starts as a failure, and it stays so with empty
// output if popen cannot start a shell.
ShellResult Shell(const std::string& command) {
    ShellResult result{{}, false};
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer;
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
    // pclose waits for the command and gives its wait status. It comes after reading to the end of
    // the output, since a command still writing could otherwise block or be cut off.
    result.ok = pclose(pipe) == 0;
    return result;
}

// Owns one directory and removes it with everything in it at the end of its scope, so the object
// has to outlive each command that uses its files.
class TempDir {
public:
    TempDir() {
        // The process id separates test programs running at once, and the counter separates
        // directories within one process: process 4321 makes wordcrypt_rsa_4321_0, then
        // wordcrypt_rsa_4321_1.
        path_ = fs::temp_directory_path() / ("wordcrypt_rsa_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    // Gives a string and not a path so that it can be joined into a command. Since / binds tighter
    // than +, "-in " + dir / "a" + " -out " + dir / "b" needs no parentheses.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
    static inline int counter_ = 0;
};

// Takes any container with contiguous bytes: strings, byte vectors and secure_bytes. The stream
// closes on return, so the file is complete before the next command opens it.
template <typename Container>
void Write(const std::string& path, const Container& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the file unchanged, line ends included, because the PEM comparisons are byte for byte. A
// file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Bytes ReadBytes(const std::string& path) {
    const std::string text = ReadText(path);
    return Bytes(text.begin(), text.end());
}

std::string Text(const secure_bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The library calls below name no hash, so these options have to agree with the defaults of
// encrypt_oaep and decrypt_oaep. The leading space lets the text follow a file path directly.
constexpr const char* OaepOptions =
    " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256";
// The salt length has to match what sign_pss and verify_pss use by default; 32 bytes is also the
// length of a SHA-256 digest.
constexpr const char* PssOptions = " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32";

class RsaOpenSsl : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so the tests themselves need no check
    // for the program.
    void SetUp() override {
        if (!HaveOpenSsl()) GTEST_SKIP() << "the openssl program is not installed (scripts/install-deps.sh)";
    }
};

TEST_F(RsaOpenSsl, KeysMadeHerePassOpenSslsCheckInEveryFormat) {
    // Fixed seeds make the same two keys in each run, so a failure can be repeated.
    for (const std::uint8_t seed : {1, 2}) {
        std::array<std::uint8_t, 32> entropy{};
        entropy[0] = seed;
        HmacDrbg drbg(entropy);
        const RsaPrivateKey key = RsaPrivateKey::generate(2048, drbg);
        const TempDir dir;
        Write(dir / "pk8.pem", key.to_pem(RsaKeyFormat::pkcs8));
        Write(dir / "pkcs1.pem", key.to_pem(RsaKeyFormat::pkcs1));
        Write(dir / "pk8.der", key.to_der(RsaKeyFormat::pkcs8));
        Write(dir / "spki.pem", key.public_key().to_pem(RsaKeyFormat::spki));
        Write(dir / "rsapub.pem", key.public_key().to_pem(RsaKeyFormat::pkcs1));
        for (const char* file : {"pk8.pem", "pkcs1.pem"}) {
            const ShellResult check = Shell("openssl rsa -check -noout -in " + dir / file);
            // Both the exit status and the printed verdict are required: a run that ends with 0
            // but does not print the line still fails.
            EXPECT_TRUE(check.ok && check.out.find("RSA key ok") != std::string::npos) << file << ": " << check.out;
        }
        EXPECT_TRUE(Shell("openssl pkey -noout -inform DER -in " + dir / "pk8.der").ok);
        // OpenSSL writes the same PKCS #8 bytes and the same public key files.
        EXPECT_EQ(Shell("openssl pkey -in " + dir / "pkcs1.pem").out, Text(key.to_pem(RsaKeyFormat::pkcs8)));
        // to_pem() without a format is expected to give SubjectPublicKeyInfo, the form that
        // openssl pkey -pubin prints.
        EXPECT_EQ(Shell("openssl pkey -pubin -in " + dir / "spki.pem").out, key.public_key().to_pem());
        // The two RSAPublicKey options select the PKCS #1 form for reading and writing; without
        // them openssl rsa -pubin works on SubjectPublicKeyInfo.
        EXPECT_EQ(Shell("openssl rsa -pubin -RSAPublicKey_in -RSAPublicKey_out -in " + dir / "rsapub.pem").out,
                  key.public_key().to_pem(RsaKeyFormat::pkcs1));
        // The modulus has exactly 2048 bits.
        const ShellResult text = Shell("openssl rsa -noout -text -in " + dir / "pk8.pem");
        EXPECT_NE(text.out.find("Private-Key: (2048 bit, 2 primes)"), std::string::npos) << text.out;
    }
}

TEST_F(RsaOpenSsl, OpenSslKeysLoadAndBothSidesUnderstandEachOther) {
    const Bytes message = {'w', 'o', 'r', 'd', 'c', 'r', 'y', 'p', 't', ' ', 'R', 'S', 'A'};
    for (const char* bits : {"2048", "3072", "4096"}) {
        const TempDir dir;
        // ASSERT is used for the steps that make files, since the rest of the test cannot run
        // without them.
        ASSERT_TRUE(Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::string(bits) + " -out " +
                          dir / "key.pem")
                        .ok);
        // Asks for the PKCS #1 form, so that the same key lies on disk in both private key
        // formats.
        ASSERT_TRUE(Shell("openssl rsa -traditional -in " + dir / "key.pem" + " -out " + dir / "key1.pem").ok);
        ASSERT_TRUE(Shell("openssl pkey -pubout -in " + dir / "key.pem" + " -out " + dir / "pub.pem").ok);
        const std::string pk8 = ReadText(dir / "key.pem");
        const std::string pkcs1 = ReadText(dir / "key1.pem");
        const RsaPrivateKey key = RsaPrivateKey::from_pem(pk8);
        const RsaPrivateKey same = RsaPrivateKey::from_pem(pkcs1);
        EXPECT_EQ(key.n(), same.n());
        // Compares the whole PEM text, so the DER encoding, the header lines and the line width
        // all have to agree with OpenSSL's.
        EXPECT_EQ(Text(key.to_pem(RsaKeyFormat::pkcs8)), pk8) << bits;
        EXPECT_EQ(Text(same.to_pem(RsaKeyFormat::pkcs1)), pkcs1) << bits;
        const RsaPublicKey pub = RsaPublicKey::from_pem(ReadText(dir / "pub.pem"));
        EXPECT_EQ(pub.n(), key.n());
        Write(dir / "msg", message);

        // OAEP (SHA-256, MGF1-SHA-256) both ways.
        SystemRandom random;
        // OAEP padding is random, so the two sides' ciphertexts cannot be compared; each direction
        // is checked by letting the other side decrypt.
        Write(dir / "ct.ours", pub.encrypt_oaep(message, random));
        const ShellResult decrypted = Shell("openssl pkeyutl -decrypt -inkey " + dir / "key.pem" + OaepOptions + " -in " +
                                    dir / "ct.ours");
        EXPECT_TRUE(decrypted.ok) << decrypted.out;
        EXPECT_EQ(decrypted.out, std::string(message.begin(), message.end())) << bits;
        ASSERT_TRUE(Shell("openssl pkeyutl -encrypt -pubin -inkey " + dir / "pub.pem" + OaepOptions + " -in " +
                          dir / "msg" + " -out " + dir / "ct.openssl")
                        .ok);
        const secure_bytes plain = key.decrypt_oaep(ReadBytes(dir / "ct.openssl"));
        EXPECT_EQ(Bytes(plain.begin(), plain.end()), message) << bits;

        // PSS (SHA-256, salt 32) both ways.
        Write(dir / "sig.ours", key.sign_pss(message));
        const ShellResult verified = Shell("openssl dgst -sha256" + std::string(PssOptions) + " -verify " + dir / "pub.pem" +
                                   " -signature " + dir / "sig.ours" + " " + dir / "msg");
        EXPECT_NE(verified.out.find("Verified OK"), std::string::npos) << verified.out;
        // The space inside "sig.openssl " ends the output path and separates it from the message
        // file that follows.
        ASSERT_TRUE(Shell("openssl dgst -sha256" + std::string(PssOptions) + " -sign " + dir / "key.pem" + " -out " +
                          dir / "sig.openssl " + dir / "msg")
                        .ok);
        // The salt is random, so OpenSSL's signature is verified and not compared with one made
        // here.
        EXPECT_TRUE(pub.verify_pss(message, ReadBytes(dir / "sig.openssl"))) << bits;

        // PKCS #1 v1.5 (SHA-384): deterministic, so both sides make the same bytes.
        ASSERT_TRUE(Shell("openssl dgst -sha384 -sign " + dir / "key.pem" + " -out " + dir / "v15.openssl " +
                          dir / "msg")
                        .ok);
        const Bytes theirs = ReadBytes(dir / "v15.openssl");
        EXPECT_EQ(key.sign_pkcs1v15(message, Hash::Algorithm::Sha384), theirs) << bits;
        EXPECT_TRUE(pub.verify_pkcs1v15(message, theirs, Hash::Algorithm::Sha384)) << bits;
    }
}

}  // namespace
}  // namespace wordcrypt
