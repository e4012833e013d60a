/*
 * Turns a picture into C text in two layouts, and a base name into an identifier fit for them.
 * XbmText gathers its bits row by row from the cells, while CSourceText takes page bytes as they
 * are; both print them through byteList. They paste name into the text as it stands, so it must
 * already be an identifier, such as CIdentifier returns.
 */
#include "picture_text.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "number_text.h"

namespace kestrow {

namespace {

// The keywords of C (to C23) and C++ (to C++20), and the alternative tokens of C++, in order:
// none of them can name an array.
constexpr std::string_view kKeywords[] = {
    "_Alignas",
    "_Alignof",
    "_Atomic",
    "_BitInt",
    "_Bool",
    "_Complex",
    "_Decimal128",
    "_Decimal32",
    "_Decimal64",
    "_Generic",
    "_Imaginary",
    "_Noreturn",
    "_Pragma",
    "_Static_assert",
    "_Thread_local",
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "asm",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char16_t",
    "char32_t",
    "char8_t",
    "class",
    "co_await",
    "co_return",
    "co_yield",
    "compl",
    "concept",
    "const",
    "const_cast",
    "consteval",
    "constexpr",
    "constinit",
    "continue",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "restrict",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "typeof",
    "typeof_unqual",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
};

// Plain ASCII ranges keep the locale out of it, and the bytes of a UTF-8 letter match none of
// them.
bool identifierCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// perLine must not be 0. With 12, 14 bytes give a line of 12 and a line of 2, with no comma after
// the last byte.
std::string byteList(std::span<const std::uint8_t> bytes, std::size_t perLine) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text += i % perLine == 0 ? "    " : " ";
        text += "0x" + ByteHex(bytes[i]) + (i + 1 < bytes.size() ? "," : "");
        if (i % perLine == perLine - 1 || i + 1 == bytes.size()) {
            text += '\n';
        }
    }
    return text;
}

}  // namespace

std::string CIdentifier(std::string_view baseName) {
    std::string name;
    bool inRun = false;
    for (const char c : baseName) {
        if (identifierCharacter(c)) {
            name += c;
        } else if (!inRun) {
            name += '_';
        }
        // Only characters that were replaced form a run; an underscore already in the name is kept
        // beside it, so "a - b" gives "a_b" but "a_ b" gives "a__b".
        inRun = !identifierCharacter(c);
    }
    if (name.empty()) {
        return "picture";
    }
    if (name[0] >= '0' && name[0] <= '9') {
        name.insert(name.begin(), '_');
    }
    // The binary search relies on kKeywords being in byte order, where '_' sorts before the small
    // letters; a keyword added out of place could be missed.
    if (std::binary_search(std::begin(kKeywords), std::end(kKeywords), std::string_view(name))) {
        name += "_picture";
    }
    return name;
}

std::string XbmText(const CellGrid& cells, std::string_view name) {
    // Rounds up: 84 columns need 11 bytes, which leaves 4 spare bits in the last.
    constexpr int kRowBytes = (kColumns + 7) / 8;
    std::vector<std::uint8_t> bits;
    for (int y = 0; y < kRows; ++y) {
        for (int byte = 0; byte < kRowBytes; ++byte) {
            std::uint8_t value = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = 8 * byte + bit;
                // The column test comes first so that x = 84 to 87 never reaches CellNumberAt;
                // those spare bits stay 0.
                if (x < kColumns && cells.color(CellNumberAt({x, y})) == CellColor::Black) {
                    value = std::uint8_t(value | (1 << bit));
                }
            }
            bits.push_back(value);
        }
    }
    const std::string id(name);
    return "#define " + id + "_width " + std::to_string(kColumns) + "\n#define " + id + "_height " +
           std::to_string(kRows) + "\nstatic unsigned char " + id + "_bits[] = {\n" +
           byteList(bits, 12) + "};\n";
}

// The sizes in the emitted comment are fixed text, while the array length follows kPageBytes, so a
// change of page format must touch both.
std::string CSourceText(std::span<const std::uint8_t, kPageBytes> page, std::string_view name) {
    return "/* " + std::string(name) +
           ": the 84 x 48 start-up picture as the 504 bytes of its page, in page order.\n"
           " * Six bands of 8 pixel rows, top band first; each band is 84 bytes, one a pixel\n"
           " * column from the left. Bit 0 of each byte is the top pixel of its column in the\n"
           " * band, bit 7 the bottom one; a set bit is a black pixel. */\n"
           "const unsigned char " +
           std::string(name) + "[" + std::to_string(kPageBytes) + "] = {\n" + byteList(page, 12) +
           "};\n";
}

}  // namespace kestrow
