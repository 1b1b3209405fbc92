// Passwords: the code, the scrambler, DES crypt against known vectors (and,
// natively, against the C library's crypt(3)), and zeroed copies.
#include "core/remote/pwcode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <string>

#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/ipcconf.h"

namespace {

// Checks four password helpers: the one-way code, the reversible scrambler, DES crypt and the
// self-clearing SecretText. The scrambler takes its key from the configuration, so its test writes
// a configuration file and loads it with IPC_Init between two encodings. KRSDesCrypt and KRSCrypt
// are held to the same known hashes, then to each other over random keys.
class PasswordTest : public remotetest::RemoteTest {};

TEST_F(PasswordTest, TheCodeIsFnv1aInEightHexDigits) {
    EXPECT_EQ(pw_encrypt(""), 2166136261u);
    EXPECT_EQ(pw_encrypt("a"), 0xe40c292cu);
    char out[9];
    KRSCodePassword("foobar", out);
    EXPECT_STREQ(out, "bf9cf968");
    KRSCodePassword("", out);
    // 811c9dc5 is 2166136261 in hex, the same starting value that pw_encrypt returned for the
    // empty text above.
    EXPECT_STREQ(out, "811c9dc5");
}

TEST_F(PasswordTest, ScrambledPasswordsComeBack) {
    for (const char* pw : {"secret", "", "it's a long pass phrase; with = signs", "\x7f\x80\xff"}) {
        char out[200];
        u32 n = pw_encode(pw, out, sizeof out);
        // Two marker characters, then two hex digits a byte: "secret" takes 2 + 2 * 6 = 14, and
        // the empty password is the marker alone.
        ASSERT_EQ(n, 2 + 2 * std::strlen(pw));
        EXPECT_EQ(std::string(out, 2), "~~");
        // An empty string is found at position 0 of any text, so the search below would fail for
        // it.
        if (*pw != '\0') {
            EXPECT_EQ(std::string(out).find(pw), std::string::npos);
        }
        EXPECT_STREQ(pw_decode(out), pw);
    }
    // The key is a setting: another key scrambles differently.
    char first[40], second[40];
    pw_encode("secret", first, sizeof first);
    std::string path = Path("keyed.cfg");
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("password_key = another key\n", f);
    std::fclose(f);
    // From here on the new key is in force, which is why only the second text is decoded below.
    IPC_Init(path.c_str(), nullptr, nullptr);
    pw_encode("secret", second, sizeof second);
    EXPECT_STRNE(first, second);
    EXPECT_STREQ(pw_decode(second), "secret");
    // Not ours: left alone.
    char odd[] = "~~ABC", plain[] = "plain", badHex[] = "~~zz";
    // An odd count of digits, a missing marker and digits that are not hex each return the text
    // unchanged.
    EXPECT_STREQ(pw_decode(odd), "~~ABC");
    EXPECT_STREQ(pw_decode(plain), "plain");
    EXPECT_STREQ(pw_decode(badHex), "~~zz");
    char tiny[5];
    // The result needs 14 characters and a terminator, so a buffer of 5 yields 0.
    EXPECT_EQ(pw_encode("secret", tiny, sizeof tiny), 0u);
}

TEST_F(PasswordTest, DesCryptGivesTheKnownHashes) {
    struct Case {
        const char* key;
        const char* salt;
        const char* hash;
    } cases[] = {
        {"secret", "ab", "abNANd1rDfiNc"},
        {"password", "ab", "abJnggxhB/yWI"},
        {"passwordXYZ", "ab", "abJnggxhB/yWI"},  // 8 characters count
    };
    for (const Case& c : cases) {
        char out[14];
        ASSERT_EQ(KRSDesCrypt(c.key, c.salt, out), 1);
        EXPECT_STREQ(out, c.hash) << c.key;
        ASSERT_EQ(KRSCrypt(c.key, c.salt, out), 1);
        EXPECT_STREQ(out, c.hash) << c.key;
    }
    // Starting from "x" shows that a refused salt empties the output and does not just leave it
    // untouched.
    char out[14] = "x";
    for (const char* salt : {"*0", "a", "", "a$", " a"}) {
        EXPECT_EQ(KRSDesCrypt("secret", salt, out), 0) << salt;
        EXPECT_STREQ(out, "");
        EXPECT_EQ(KRSCrypt("secret", salt, out), 0) << salt;
    }
}

TEST_F(PasswordTest, OurDesCryptAgreesWithThePlatformOverASeededSweep) {
    // The fixed seed repeats the same keys on each run, so the round printed on a failure
    // identifies its case.
    std::mt19937 rng(77);
    const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int round = 0; round < 200; ++round) {
        std::string key;
        // Lengths run from 0 to 11, which covers keys beyond the 8 characters that count. Bytes
        // run from 1 to 255, because a zero would end the key early.
        int length = static_cast<int>(rng() % 12);
        for (int i = 0; i < length; ++i)
            key.push_back(static_cast<char>(1 + rng() % 255));
        char salt[3] = {alphabet[rng() % 64], alphabet[rng() % 64], 0};
        char ours[14], platform[14];
        ASSERT_EQ(KRSDesCrypt(key.c_str(), salt, ours), 1);
        ASSERT_EQ(KRSCrypt(key.c_str(), salt, platform), 1);
        EXPECT_STREQ(ours, platform) << round;
    }
}

TEST_F(PasswordTest, SecretCopiesAreZeroedWhenTheyGo) {
    // The object is built in storage the test owns, so its bytes can still be read after the
    // destructor is called by hand.
    alignas(SecretText<32>) unsigned char storage[sizeof(SecretText<32>)];
    auto* secret = new (storage) SecretText<32>;
    std::strcpy(secret->text, "hunter2");
    secret->~SecretText<32>();
    for (unsigned char b : storage)
        EXPECT_EQ(b, 0);
}

}  // namespace
