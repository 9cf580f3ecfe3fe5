/*
 * Hashes bytes with OpenSSL's one-shot MD5 and writes the digest as lower-case hex. SignValue
 * hashes the value with the key appended directly after it.
 */
#include "service/Md5Hex.h"

#include <openssl/evp.h>

#include <stdexcept>

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        // A failed digest throws rather than returning a string.
        throw std::runtime_error("MD5 digest failed");
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high nibble is written first, so 16 digest bytes give 32 characters.
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0f];
    }
    return hex;
}

std::string SignValue(std::string_view value, std::string_view signKey) {
    std::string input(value);
    input.append(signKey);
    return Md5Hex(input);
}
