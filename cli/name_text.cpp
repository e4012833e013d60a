/*
 * Turns a name into one printable field in two passes: the first asks needsEscape whether the name
 * needs quoting, and the second copies it byte by byte, escaping what needs it.
 */
#include "name_text.h"

#include <algorithm>
#include <cstdio>

namespace kestrow::cli {

namespace {

// Compared as unsigned: where char is signed, the bytes of a UTF-8 letter are negative and would
// count as below 0x20.
bool needsEscape(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '"' || c == '\\';
}

}  // namespace

std::string QuotedName(std::string_view name) {
    if (std::none_of(name.begin(), name.end(), needsEscape)) {
        return std::string(name);
    }
    std::string quoted = "\"";
    for (const char c : name) {
        switch (c) {
            case '\t':
                quoted += "\\t";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            default:
                if (needsEscape(c)) {
                    char octal[8];
                    // Three digits each time, so that a digit after it in the name stays separate:
                    // byte 0x01 before '7' gives \0017.
                    std::snprintf(octal, sizeof octal, "\\%03o",
                                  unsigned(static_cast<unsigned char>(c)));
                    quoted += octal;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

}  // namespace kestrow::cli
