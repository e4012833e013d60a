#pragma once

#include <string>
#include <string_view>

namespace kestrow::cli {

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool IsUtf8(std::string_view text);

// A JSON string literal, always valid UTF-8: quotes, backslashes and control characters
// escaped, and each byte that is not part of a well-formed UTF-8 sequence written as U+FFFD.
std::string JsonString(std::string_view text);

// The JSON members that name a file: "KEY":name, and where the name is not UTF-8, and so had
// to be changed in the string, also "KEY_bytes": the exact name in base64.
std::string JsonFileMembers(std::string_view key, std::string_view name);

}  // namespace kestrow::cli
