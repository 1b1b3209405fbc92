// Passwords of the server login: the 32-bit password code, the reversible
// scrambler of stored passwords, the DES crypt(3) hash of login mode 2, and
// zeroing of the copies.
//
// Stored passwords come in three forms: plain; "~~" + hex, scrambled by
// pw_encode (restored by pw_decode; the scrambling only hides the password
// from a casual look, it is no protection); "~" + text, already coded for
// the server.
//
// No function here logs or prints anything. Callers keep passwords in
// SecretText buffers (or zero them with KRSZeroMemory) once done.
#pragma once

#include <cstddef>

#include "core/runtime/kvtypes.h"

// The password code: 32-bit FNV-1a over the text's bytes (basis 2166136261,
// prime 16777619).
u32 pw_encrypt(const char* password);

// The code as the server receives it: eight lower-case hex digits ("%08lx")
// into out (9 bytes).
void KRSCodePassword(const char* text, char* out);

// Scrambles a password into out: "~~" followed by two upper-case hex digits
// per byte. Answers the length written, 0 when out (size bytes) is too small.
// The key is the client configuration item "password_key" (a text of at
// least one character), or the default key when it is absent.
u32 pw_encode(const char* password, char* out, u32 size);

// Restores a "~~" text in place (it becomes the password); a text without
// the mark, or with hex digits that do not decode, is left as it is.
// Answers text.
char* pw_decode(char* text);

// DES crypt(3) of the first 8 characters of key with the two-character salt
// (characters of [./0-9A-Za-z]) into out (14 bytes: the salt and 11 more).
// Answers 1, or 0 (out empty) when the salt is not two such characters.
// KRSDesCrypt is the portable implementation; KRSCrypt is the platform's
// (libcrypt on POSIX, KRSDesCrypt on Windows).
int KRSDesCrypt(const char* key, const char* salt, char* out);
int KRSCrypt(const char* key, const char* salt, char* out);

// 1 when salt begins with two characters of [./0-9A-Za-z], else 0.
int KRSDesSaltValid(const char* salt);

// Zeroes memory in a way the compiler keeps.
void KRSZeroMemory(void* p, size_t n);

// A fixed buffer for a password or a value derived from one, zeroed when it
// goes out of scope.
template <size_t N>
struct SecretText {
    char text[N] = {};
    SecretText() = default;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { KRSZeroMemory(text, N); }
};
