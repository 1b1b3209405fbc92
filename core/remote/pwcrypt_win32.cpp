// Login mode 2 on Windows, which has no crypt(3): the core's own DES crypt
// (checked against libcrypt by the native tests).
#include "core/remote/pwcode.h"

int KRSCrypt(const char* key, const char* salt, char* out) {
    return KRSDesCrypt(key, salt, out);
}
