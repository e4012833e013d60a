/*
 * Turns text of unknown encoding, such as file names, into JSON that is valid UTF-8. One decoder
 * measures the sequence at the front of the text, and both the validity check and the string
 * writer advance by its result. Bytes that form no valid sequence become replacement characters,
 * which loses them, so a name holding such bytes is also given in base64 under a second key.
 */
#include "json_text.h"

#include <cstdint>
#include <cstdio>

namespace kestrow::cli {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0 when it does not
// start with one.
std::size_t sequenceAt(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so text must not be empty; both callers loop only while it
    // isn't.
    const unsigned char first = byte(0);
    if (first < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The smallest code point that needs this length. It exposes overlong forms: C0 AF decodes to
    // 0x2F, below 0x80, and is refused.
    std::uint32_t low = 0;
    std::uint32_t code = 0;
    if ((first & 0xE0) == 0xC0) {
        length = 2, low = 0x80, code = first & 0x1Fu;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, low = 0x800, code = first & 0x0Fu;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, low = 0x10000, code = first & 0x07u;
    } else {
        return 0;
    }
    // Must precede the loop, which would otherwise read past the end of a cut-off sequence.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Three bytes make four digits, and a short last group is padded with '=': the single byte
    // 0x4D gives the values 19 and 16, hence "TQ==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) {
            group |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        if (i + 2 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        text += kDigits[(group >> 18) & 63];
        text += kDigits[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = sequenceAt(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    while (!text.empty()) {
        const std::size_t length = sequenceAt(text);
        if (length == 0) {
            json += "\xEF\xBF\xBD";  // U+FFFD, the replacement character
            // Skips a single byte, so decoding resumes at the next one; FF FE yields two
            // replacement characters.
            text.remove_prefix(1);
            continue;
        }
        const char c = text[0];
        if (length > 1) {
            json.append(text.substr(0, length));
        } else if (c == '"') {
            json += "\\\"";
        } else if (c == '\\') {
            json += "\\\\";
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\t') {
            json += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            json += escaped;
        } else {
            json += c;
        }
        text.remove_prefix(length);
    }
    json += '"';
    return json;
}

// Built by appending to one string: GCC 12 at -O3 takes operator+ of temporaries here for an
// overlapping copy (a false -Wrestrict).
std::string JsonFileMembers(std::string_view key, std::string_view name) {
    std::string members = JsonString(key);
    members += ':';
    members += JsonString(name);
    // The extra member appears only for a name that isn't UTF-8: key "file" with the bytes 61 FF
    // adds "file_bytes":"Yf8=". The result has no braces; the caller places it inside an object.
    if (!IsUtf8(name)) {
        std::string bytesKey(key);
        bytesKey += "_bytes";
        members += ',';
        members += JsonString(bytesKey);
        members += ":\"";
        members += base64(name);
        members += '"';
    }
    return members;
}

}  // namespace kestrow::cli
