#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The sections of ELF files and of the objects in ar archives (static libraries), as far as
// the evaluation needs them: which bytes are code, which are read-only data and which are
// the tables that the linker and the unwinder read.
namespace kestrow::sources {

struct ElfSection {
    std::string name;
    std::uint32_t type = 0;               // SHT_PROGBITS = 1, ...
    std::uint64_t flags = 0;              // SHF_WRITE = 1, SHF_ALLOC = 2, SHF_EXECINSTR = 4
    std::span<const std::uint8_t> bytes;  // inside the ELF given; empty for SHT_NOBITS
};

inline constexpr std::uint32_t kSectionProgbits = 1;
inline constexpr std::uint64_t kSectionWrite = 1;
inline constexpr std::uint64_t kSectionAlloc = 2;
inline constexpr std::uint64_t kSectionExecute = 4;

// Whether bytes begin with the ELF magic.
bool IsElf(std::span<const std::uint8_t> bytes);

// The sections of a 32- or 64-bit ELF of either byte order, in the order of its section
// header table. Throws SourceFormatError, naming path, for a header that points outside the
// file.
std::vector<ElfSection> ElfSections(std::span<const std::uint8_t> elf, const std::string& path);

// The members of an ar archive ("!<arch>\n"), in order, without the archive's symbol and
// name tables. Throws SourceFormatError for a member that runs past the end.
std::vector<std::span<const std::uint8_t>> ArchiveMembers(std::span<const std::uint8_t> archive,
                                                          const std::string& path);

}  // namespace kestrow::sources
