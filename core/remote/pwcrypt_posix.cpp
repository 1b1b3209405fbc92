// Login mode 2 on POSIX: the C library's DES crypt(3) (libcrypt).
#include <crypt.h>

#include <cstring>

#include "core/remote/pwcode.h"

int KRSCrypt(const char* key, const char* salt, char* out) {
    out[0] = '\0';
    // Only the traditional two-character salt: anything else would select
    // another hash, or answer libcrypt's failure token.
    char setting[3] = {};
    if (!KRSDesSaltValid(salt))
        return 0;
    setting[0] = salt[0];
    setting[1] = salt[1];
    crypt_data* data = new crypt_data{};
    const char* hashed = crypt_r(key, setting, data);
    int ok = hashed != nullptr && std::strlen(hashed) == 13 && hashed[0] != '*';
    if (ok)
        std::memcpy(out, hashed, 14);
    KRSZeroMemory(data, sizeof *data);
    delete data;
    return ok;
}
