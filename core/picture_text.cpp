#include "picture_text.h"

#include <vector>

#include "number_text.h"

namespace kestrow {

namespace {

bool identifierCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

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
    for (const char c : baseName) {
        name += identifierCharacter(c) ? c : '_';
    }
    if (name.empty()) {
        return "picture";
    }
    if (name[0] >= '0' && name[0] <= '9') {
        name.insert(name.begin(), '_');
    }
    return name;
}

std::string XbmText(const CellGrid& cells, std::string_view name) {
    constexpr int kRowBytes = (kColumns + 7) / 8;
    std::vector<std::uint8_t> bits;
    for (int y = 0; y < kRows; ++y) {
        for (int byte = 0; byte < kRowBytes; ++byte) {
            std::uint8_t value = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = 8 * byte + bit;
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
