// MD5 digests as 32 lower-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace WexoCommon {

// MD5 of the text's GBK bytes (the text as the server sees it), as lower-case hex.
std::string Md5Hex(std::string_view utf8Text);

// The login password digest: Md5Hex(userName + Md5Hex(password)).
std::string LoginPasswordDigest(std::string_view userName, std::string_view password);

}  // namespace WexoCommon
