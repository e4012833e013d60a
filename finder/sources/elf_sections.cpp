#include "elf_sections.h"

#include <cstring>

#include "source_files.h"

namespace kestrow::sources {

namespace {

// Reads the integers of a header in the file's own byte order, refusing to step outside.
class Reader {
  public:
    Reader(std::span<const std::uint8_t> bytes, bool bigEndian, const std::string& path)
        : bytes_(bytes), bigEndian_(bigEndian), path_(path) {}

    std::uint64_t at(std::uint64_t offset, int size) const {
        if (offset > bytes_.size() || std::uint64_t(size) > bytes_.size() - offset) {
            throw SourceFormatError(path_, "ELF header field at " + std::to_string(offset) +
                                               " lies past the end of the file");
        }
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            const int shift = bigEndian_ ? 8 * (size - 1 - i) : 8 * i;
            value |= std::uint64_t(bytes_[std::size_t(offset) + std::size_t(i)]) << shift;
        }
        return value;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_;
    const std::string& path_;
};

}  // namespace

bool IsElf(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 16 && std::memcmp(bytes.data(),
                                             "\x7F"
                                             "ELF",
                                             4) == 0;
}

// The ELF header and section header fields used, as (offset, size) for 32- and 64-bit files:
//   e_shoff 0x20/4 | 0x28/8, e_shentsize 0x2E/2 | 0x3A/2, e_shnum 0x30/2 | 0x3C/2,
//   e_shstrndx 0x32/2 | 0x3E/2;
//   sh_name 0/4, sh_type 4/4, sh_flags 8/4 | 8/8, sh_offset 0x10/4 | 0x18/8,
//   sh_size 0x14/4 | 0x20/8.
std::vector<ElfSection> ElfSections(std::span<const std::uint8_t> elf, const std::string& path) {
    if (!IsElf(elf)) {
        throw SourceFormatError(path, "not an ELF file");
    }
    const bool wide = elf[4] == 2;
    const Reader r(elf, elf[5] == 2, path);
    const std::uint64_t shoff = wide ? r.at(0x28, 8) : r.at(0x20, 4);
    const std::uint64_t entry = r.at(wide ? 0x3A : 0x2E, 2);
    const std::uint64_t count = r.at(wide ? 0x3C : 0x30, 2);
    const std::uint64_t names = r.at(wide ? 0x3E : 0x32, 2);
    std::vector<ElfSection> sections;
    if (shoff == 0 || count == 0) {
        return sections;
    }
    const auto header = [&](std::uint64_t i) { return shoff + i * entry; };
    const auto offsetOf = [&](std::uint64_t i) {
        return wide ? r.at(header(i) + 0x18, 8) : r.at(header(i) + 0x10, 4);
    };
    const auto sizeOf = [&](std::uint64_t i) {
        return wide ? r.at(header(i) + 0x20, 8) : r.at(header(i) + 0x14, 4);
    };
    const std::uint64_t nameTable = names < count ? offsetOf(names) : 0;
    const std::uint64_t nameTableSize = names < count ? sizeOf(names) : 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        ElfSection s;
        const std::uint64_t name = r.at(header(i), 4);
        if (name < nameTableSize && nameTable + nameTableSize <= elf.size()) {
            const char* start = reinterpret_cast<const char*>(elf.data() + nameTable + name);
            s.name.assign(start, strnlen(start, std::size_t(nameTableSize - name)));
        }
        s.type = std::uint32_t(r.at(header(i) + 4, 4));
        s.flags = wide ? r.at(header(i) + 8, 8) : r.at(header(i) + 8, 4);
        const std::uint64_t offset = offsetOf(i);
        const std::uint64_t size = sizeOf(i);
        if (s.type != 8 /* SHT_NOBITS */ && size > 0) {
            if (offset > elf.size() || size > elf.size() - offset) {
                throw SourceFormatError(path, "section " + s.name + " lies past the end");
            }
            s.bytes = elf.subspan(std::size_t(offset), std::size_t(size));
        }
        sections.push_back(std::move(s));
    }
    return sections;
}

// An ar archive: the magic "!<arch>\n", then members, each a 60-byte header (name 16, date
// 12, uid 6, gid 6, mode 8, size 10 in decimal, "`\n") and its data padded to an even size.
// Members named "/" and "//" are the symbol and long-name tables.
std::vector<std::span<const std::uint8_t>> ArchiveMembers(std::span<const std::uint8_t> archive,
                                                          const std::string& path) {
    std::vector<std::span<const std::uint8_t>> members;
    if (archive.size() < 8 || std::memcmp(archive.data(), "!<arch>\n", 8) != 0) {
        throw SourceFormatError(path, "not an ar archive");
    }
    std::size_t at = 8;
    while (at + 60 <= archive.size()) {
        const std::string name(reinterpret_cast<const char*>(archive.data() + at), 16);
        const std::string sizeText(reinterpret_cast<const char*>(archive.data() + at + 48), 10);
        const std::size_t size = std::size_t(std::strtoull(sizeText.c_str(), nullptr, 10));
        at += 60;
        if (size > archive.size() - at) {
            throw SourceFormatError(
                path, "archive member at " + std::to_string(at) + " runs past the end");
        }
        if (name.rfind("/ ", 0) != 0 && name.rfind("// ", 0) != 0) {
            members.push_back(archive.subspan(at, size));
        }
        at += size + (size & 1);
    }
    return members;
}

}  // namespace kestrow::sources
