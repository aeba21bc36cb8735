/*
 * Computes MD5 digests through OpenSSL's EVP interface over GBK-encoded text and formats them as
 * lower-case hex. The login digest nests two of these digests.
 */
#include "common/Md5.h"

#include <openssl/evp.h>

#include "common/Gbk.h"

namespace WexoCommon {

std::string Md5Hex(std::string_view utf8Text) {
    std::string bytes;
    // When the text cannot be converted to GBK, its UTF-8 bytes are hashed instead.
    if (!Utf8ToGbk(utf8Text, bytes)) bytes.assign(utf8Text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte gives two digits, high nibble first; 0x3A becomes "3a".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::string LoginPasswordDigest(std::string_view userName, std::string_view password) {
    return Md5Hex(std::string(userName) + Md5Hex(password));
}

}  // namespace WexoCommon
