/*
 * Builds repeatable runs of bytes from the files of installed packages, from streams compressed
 * out of them and from padding. BackgroundBytes seeds one generator and appends pieces until the
 * size is reached; for a mixture it first draws which member a piece comes from. File content
 * comes through AppendSlice, which asks the process-wide SourceCache for the family's file list
 * and a file's usable stretches, both read on first use. File order, stretch order and the
 * sequence of random draws all shape the output, so changing one of them changes the bytes that a
 * seed gives.
 */
#include "background_sources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "elf_sections.h"
#include "font_glyphs.h"
#include "source_seeds.h"

namespace kestrow::sources {

namespace fs = std::filesystem;

namespace {

// The usable stretches of one file for one family, with what keeps their bytes alive: the
// file's mapping, or bytes made from it (decompressed, converted).
struct FileStretches {
    // Stretches that point into the file are valid only while this mapping is held; it is null
    // where they point into made instead.
    std::shared_ptr<const MappedFile> mapped;
    // Moving a FileStretches leaves these buffers where they are, so the spans still hold; the
    // spans of a copy would point into the original's buffers.
    std::vector<Bytes> made;
    std::vector<std::span<const std::uint8_t>> stretches;

    std::size_t total() const {
        std::size_t n = 0;
        for (const auto& s : stretches) {
            n += s.size();
        }
        return n;
    }
};

bool NameHas(const fs::path& p, std::string_view part) {
    return p.filename().string().find(part) != std::string::npos;
}

// The length is tested first because the unsigned subtraction would wrap for a name shorter than
// tail.
bool EndsWith(const fs::path& p, std::string_view tail) {
    const std::string name = p.filename().string();
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// A plain text prefix, not a match of whole folders: "/usr/lib/u-boot/qemu_arm" would also take in
// a folder qemu_arm64, while a closing slash limits it to the one folder.
bool Under(const fs::path& p, std::string_view folder) {
    return p.string().rfind(folder, 0) == 0;
}

// Read by ArmCode, IntegerTables and ArmData, so a change here changes the bytes of all three.
const std::vector<std::string> kArmPackages = {"libc6-armel-cross", "libc6-armhf-cross",
                                               "libstdc++6-armhf-cross", "libgcc-s1-armhf-cross"};
// x86-64 libraries that scripts/setup.sh installs with Qt, the compilers and the tools.
const std::vector<std::string> kX86Packages = {"libc6",
                                               "libstdc++6",
                                               "libgcc-s1",
                                               "libqt6core6",
                                               "libqt6gui6",
                                               "libqt6widgets6",
                                               "libicu72",
                                               "libglib2.0-0",
                                               "zlib1g",
                                               "libzstd1",
                                               "libpcre2-16-0",
                                               "libfreetype6",
                                               "libharfbuzz0b",
                                               "libpng16-16",
                                               "libx11-6",
                                               "libxcb1",
                                               "libssl3",
                                               "libxml2",
                                               "libdouble-conversion3",
                                               "libfontconfig1",
                                               "libllvm14",
                                               "libclang-cpp14"};
const std::vector<std::string> kArm64Packages = {"libc6-arm64-cross", "libstdc++6-arm64-cross",
                                                 "libgcc-s1-arm64-cross"};
const std::vector<std::string> kMipsPpcPackages = {"libc6-mipsel-cross", "libc6-powerpc-cross"};
// Packages that every Debian system, or scripts/setup.sh, installs, with message catalogs.
const std::vector<std::string> kCatalogPackages = {
    "coreutils", "man-db", "shared-mime-info", "appstream", "dpkg", "apt", "tar",
    "grep",      "sed",    "findutils",        "diffutils", "bash"};
// Packages that every Debian system, or scripts/setup.sh, installs, for their manual pages,
// changelogs and copyright files.
const std::vector<std::string> kDocPackages = {
    "base-files", "bash", "coreutils",  "dpkg",   "apt",     "findutils", "grep",
    "sed",        "tar",  "util-linux", "man-db", "lintian", "cmake",     "cmake-data"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Finding ".so" anywhere in the name lets versioned names such as libc.so.6 in. The first prefix
// has no closing slash, so it covers both the gnueabi and the gnueabihf folder.
bool IsLibrary(const fs::path& p) {
    return NameHas(p, ".so") &&
           (Under(p, "/usr/arm-linux-gnueabi") || Under(p, "/usr/lib/x86_64-linux-gnu/") ||
            Under(p, "/lib/x86_64-linux-gnu/"));
}

// The libraries of the cross-compilers' runtimes for AArch64, MIPS and PowerPC.
bool IsCrossLibrary(const fs::path& p) {
    return NameHas(p, ".so") &&
           (Under(p, "/usr/aarch64-linux-gnu/") || Under(p, "/usr/mipsel-linux-gnu/") ||
            Under(p, "/usr/powerpc-linux-gnu/"));
}

// Each family's files: those of its packages that it reads, in a fixed order.
std::vector<fs::path> ListFiles(Family family) {
    switch (family) {
        case Family::ArmCode:
            return PackageFiles(kArmPackages, IsLibrary);
        case Family::ThumbLibraries:
            return PackageFiles({"libnewlib-arm-none-eabi"}, [](const fs::path& p) {
                return Under(p, "/usr/lib/arm-none-eabi/newlib/thumb/") && EndsWith(p, ".a");
            });
        case Family::BootLoaders:
            return PackageFiles({"u-boot-qemu", "seabios", "ipxe-qemu"}, [](const fs::path& p) {
                // Without a closing slash the prefix takes in each board folder whose name starts
                // with qemu_arm.
                return (Under(p, "/usr/lib/u-boot/qemu_arm") && EndsWith(p, ".bin")) ||
                       (Under(p, "/usr/share/seabios/") && EndsWith(p, ".bin")) ||
                       (Under(p, "/usr/lib/ipxe/qemu/") && EndsWith(p, ".rom"));
            });
        case Family::OtherCode:
            return PackageFiles({"u-boot-qemu"}, [](const fs::path& p) {
                // Here the closing slash matters: it leaves out the qemu_arm folder alone, so a
                // uboot.elf in a folder such as qemu_arm64 still counts.
                return p.filename() == "uboot.elf" && !Under(p, "/usr/lib/u-boot/qemu_arm/");
            });
        case Family::DataTables:
            return PackageFiles({"tzdata", "libc-bin", "ncurses-base"}, [](const fs::path& p) {
                // Compiled time zones have no extension, unlike the text tables beside them such
                // as zone.tab, so the test keeps the binary ones.
                return (Under(p, "/usr/share/zoneinfo/") && !p.has_extension()) ||
                       Under(p, "/usr/lib/locale/C.utf8/") || Under(p, "/lib/terminfo/") ||
                       Under(p, "/usr/share/terminfo/");
            });
        case Family::Audio:
            return PackageFiles({"alsa-utils", "sound-theme-freedesktop"}, [](const fs::path& p) {
                return (Under(p, "/usr/share/sounds/alsa/") && EndsWith(p, ".wav")) ||
                       (Under(p, "/usr/share/sounds/freedesktop/") && EndsWith(p, ".oga"));
            });
        case Family::DeviceFirmware:
            return PackageFiles(
                {"nxt-firmware", "hackrf-firmware", "firmware-tomu", "ubertooth-firmware"},
                [](const fs::path& p) { return EndsWith(p, ".bin") || EndsWith(p, ".dfu"); });
        case Family::X86Code:
        // Both families read the same libraries; ReadStretches tells them apart by the sections it
        // keeps.
        case Family::X86Rodata:
            return PackageFiles(kX86Packages, IsLibrary);
        case Family::IntegerTables:
            return PackageFiles(Join(kArmPackages, kX86Packages), IsLibrary);
        case Family::PcfFonts:
            return PackageFiles({"xfonts-base", "xfonts-75dpi"},
                                [](const fs::path& p) { return EndsWith(p, ".pcf.gz"); });
        case Family::PsfFonts:
        // The same font files serve both families; ReadStretches keeps the bitmaps as stored for
        // PsfFonts and converts them for ColumnFonts.
        case Family::ColumnFonts:
            return PackageFiles({"console-setup-linux"}, [](const fs::path& p) {
                return Under(p, "/usr/share/consolefonts/") && EndsWith(p, ".psf.gz");
            });
        case Family::OutlineFonts:
            return PackageFiles({"fonts-dejavu-core", "fonts-liberation2", "fonts-freefont-ttf"},
                                [](const fs::path& p) { return EndsWith(p, ".ttf"); });
        case Family::Compressed:
            return PackageFiles(kDocPackages, [](const fs::path& p) {
                return EndsWith(p, ".gz") &&
                       (Under(p, "/usr/share/man/") || Under(p, "/usr/share/doc/"));
            });
        case Family::DocText:
            return PackageFiles(kDocPackages, [](const fs::path& p) {
                return Under(p, "/usr/share/common-licenses/") || p.filename() == "copyright";
            });
        case Family::Arm64Code:
            return PackageFiles(kArm64Packages, IsCrossLibrary);
        case Family::MipsPpcCode:
            return PackageFiles(kMipsPpcPackages, IsCrossLibrary);
        case Family::ArmData:
            // The two tests cover different folders, so both are needed: IsLibrary for the 32-bit
            // ARM packages, IsCrossLibrary for the AArch64 ones.
            return PackageFiles(Join(kArmPackages, kArm64Packages), [](const fs::path& p) {
                return IsLibrary(p) || IsCrossLibrary(p);
            });
        case Family::Pcf100Fonts:
            return PackageFiles({"xfonts-100dpi"},
                                [](const fs::path& p) { return EndsWith(p, ".pcf.gz"); });
        case Family::Catalogs:
            return PackageFiles(kCatalogPackages, [](const fs::path& p) {
                return Under(p, "/usr/share/locale/") && EndsWith(p, ".mo");
            });
        case Family::BinaryData:
            return PackageFiles({"libmagic-mgc", "icc-profiles-free"}, [](const fs::path& p) {
                return EndsWith(p, ".mgc") || (Under(p, "/usr/share/color/icc/") &&
                                               (EndsWith(p, ".icc") || EndsWith(p, ".icm")));
            });
        // Families without files of their own, such as the mixtures, Padding, Xz and Bzip2Lz4, end
        // here. So does a family added without a case, and AppendSlice then throws for it.
        default:
            return {};
    }
}

// Words for the message of SourcesMissingError only. ListFiles decides what is read, so a change
// of packages there needs the matching change here.
std::string FolderText(Family family) {
    switch (family) {
        case Family::ArmCode:
            return "the packages libc6-armel-cross, libc6-armhf-cross, ...";
        case Family::ThumbLibraries:
            return "the package libnewlib-arm-none-eabi";
        case Family::BootLoaders:
            return "the packages u-boot-qemu, seabios, ipxe-qemu";
        case Family::DeviceFirmware:
            return "the packages nxt-firmware, hackrf-firmware, firmware-tomu, ubertooth-firmware";
        case Family::X86Code:
        case Family::X86Rodata:
            return "the x86-64 libraries of scripts/setup.sh's packages";
        case Family::IntegerTables:
            return "the ARM and x86-64 libraries";
        case Family::PcfFonts:
            return "the packages xfonts-base, xfonts-75dpi";
        case Family::PsfFonts:
        case Family::ColumnFonts:
            return "the package console-setup-linux";
        case Family::OutlineFonts:
            return "the packages fonts-dejavu-core, fonts-liberation2, fonts-freefont-ttf";
        case Family::Compressed:
            return "the manual pages and changelogs of base packages";
        case Family::DocText:
            return "/usr/share/common-licenses and base packages' copyright files";
        case Family::Arm64Code:
            return "the packages libc6-arm64-cross, libstdc++6-arm64-cross, libgcc-s1-arm64-cross";
        case Family::MipsPpcCode:
            return "the packages libc6-mipsel-cross, libc6-powerpc-cross";
        case Family::ArmData:
            return "the packages libc6-armhf-cross, libc6-arm64-cross, ...";
        case Family::Pcf100Fonts:
            return "the package xfonts-100dpi";
        case Family::Catalogs:
            return "/usr/share/locale of base packages";
        case Family::BinaryData:
            return "the packages libmagic-mgc, icc-profiles-free";
        default:
            return "nowhere";
    }
}

// Goes by the execute flag and not by name, so .init, .plt and the per-function .text sections of
// object files count as well as .text.
bool IsCode(const ElfSection& s) {
    return s.type == kSectionProgbits && (s.flags & kSectionExecute) != 0;
}

// The prefix also takes in the split sections of object files, such as .rodata.str1.1.
bool IsRodata(const ElfSection& s) {
    return s.type == kSectionProgbits && s.name.rfind(".rodata", 0) == 0;
}

// The initialised data a program reads and writes, beside its read-only data.
bool IsData(const ElfSection& s) {
    // .data is matched in full, which leaves .data.rel.ro to IsTable.
    return s.type == kSectionProgbits && (IsRodata(s) || s.name == ".data");
}

bool IsTable(const ElfSection& s) {
    static const std::set<std::string> kTables = {
        ".dynsym",       ".rela.dyn",   ".rel.dyn",     ".rela.plt",
        ".rel.plt",      ".gnu.hash",   ".hash",        ".eh_frame",
        ".eh_frame_hdr", ".ARM.exidx",  ".ARM.extab",   ".gcc_except_table",
        ".data.rel.ro",  ".init_array", ".fini_array",  ".dynamic",
        ".got",          ".got.plt",    ".gnu.version", ".gnu.version_d",
        ".gnu.version_r"};
    // Goes by whole name and ignores the type: many of these sections, such as .dynsym, .gnu.hash
    // and .init_array, have types of their own and would fail the kSectionProgbits test used
    // above.
    return kTables.count(s.name) != 0;
}

// The spans stored in out outlive the section list made here, so the caller must keep the memory
// behind elf alive along with out.
void KeepSections(FileStretches& out, std::span<const std::uint8_t> elf, const std::string& path,
                  bool (*wanted)(const ElfSection&)) {
    for (const ElfSection& s : ElfSections(elf, path)) {
        if (wanted(s) && !s.bytes.empty()) {
            out.stretches.push_back(s.bytes);
        }
    }
}

// Works in one of three ways: ELF families keep the mapping and point at chosen sections, archives
// and fonts are converted into made and pointed at there, and the rest take the mapped file whole.
FileStretches ReadStretches(Family family, const fs::path& path) {
    FileStretches out;
    const std::string name = path.string();
    switch (family) {
        case Family::ArmCode:
        case Family::OtherCode:
        case Family::X86Code:
        case Family::X86Rodata:
        case Family::IntegerTables:
        case Family::Arm64Code:
        case Family::MipsPpcCode:
        case Family::ArmData: {
            out.mapped = std::make_shared<const MappedFile>(path);
            // The empty result is cached like any other, and AppendSlice passes over the file
            // because its total is below 64.
            if (!IsElf(out.mapped->bytes())) {
                return out;  // a linker script named like a library
            }
            // IsCode is the fallback, shared by ArmCode, OtherCode, X86Code, Arm64Code and
            // MipsPpcCode. A family added to the case labels above gets code unless it is named
            // here.
            KeepSections(out, out.mapped->bytes(), name,
                         family == Family::X86Rodata       ? IsRodata
                         : family == Family::IntegerTables ? IsTable
                         : family == Family::ArmData       ? IsData
                                                           : IsCode);
            return out;
        }
        case Family::ThumbLibraries: {
            // The code of every object of the archive, joined as a linker would lay it out.
            out.mapped = std::make_shared<const MappedFile>(path);
            Bytes code;
            for (const auto& member : ArchiveMembers(out.mapped->bytes(), name)) {
                if (!IsElf(member)) {
                    continue;
                }
                for (const ElfSection& s : ElfSections(member, name)) {
                    if (IsCode(s)) {
                        code.insert(code.end(), s.bytes.begin(), s.bytes.end());
                        // Fills up with zeros to a multiple of 4, so that the next section starts
                        // on a word: 10 bytes become (10 + 3) & ~3 = 12, and 12 stay 12.
                        code.resize((code.size() + 3) & ~std::size_t{3}, 0);
                    }
                }
            }
            // code is a copy, so no stretch needs the mapping any more.
            out.mapped.reset();
            out.made.push_back(std::move(code));
            break;
        }
        case Family::PcfFonts:
        case Family::Pcf100Fonts:
            out.made.push_back(PcfBitmaps(ReadMaybeGzipped(path), name));
            break;
        case Family::PsfFonts:
            out.made.push_back(ReadPsf(ReadMaybeGzipped(path), name).bitmaps);
            break;
        case Family::ColumnFonts: {
            const PsfFont font = ReadPsf(ReadMaybeGzipped(path), name);
            // The two forms of the glyphs become separate stretches, so one slice holds glyphs of
            // one form only.
            out.made.push_back(ColumnGlyphs(font, false));
            out.made.push_back(ColumnGlyphs(font, true));
            break;
        }
        default:  // whole files
            // Compressed comes here too: its .gz files are used as they lie on disk, still packed,
            // unlike the fonts, which are unpacked above.
            out.mapped = std::make_shared<const MappedFile>(path);
            out.stretches.push_back(out.mapped->bytes());
            return out;
    }
    // Spans are taken only now that made is complete, since a buffer that grew later could move
    // and leave its span dangling.
    for (const Bytes& b : out.made) {
        if (!b.empty()) {
            out.stretches.emplace_back(b);
        }
    }
    return out;
}

// Every family's file list and each file's stretches, read once and kept.
class SourceCache {
  public:
    // The list is made under the lock, so other threads wait and it is made once. The reference
    // stays good after the lock is released, because map entries do not move and none is erased or
    // changed.
    const std::vector<fs::path>& files(Family family) {
        std::lock_guard lock(mutex_);
        auto it = files_.find(family);
        if (it == files_.end()) {
            it = files_.emplace(family, ListFiles(family)).first;
        }
        return it->second;
    }

    std::shared_ptr<const FileStretches> stretches(Family family, const fs::path& path) {
        // The family is part of the key because one path gives different stretches to different
        // families: a library gives its code to X86Code and its read-only data to X86Rodata.
        const auto key = std::make_pair(family, path.string());
        {
            std::lock_guard lock(mutex_);
            const auto it = stretches_.find(key);
            if (it != stretches_.end()) {
                return it->second;
            }
        }
        // The file is read without the lock, so that slow reading and unpacking do not hold up
        // other threads. Two threads may therefore read the same file at once.
        auto made = std::make_shared<const FileStretches>(ReadStretches(family, path));
        std::lock_guard lock(mutex_);
        // If another thread stored the same key meanwhile, emplace keeps that entry and drops this
        // one, so all callers share one copy.
        return stretches_.emplace(key, std::move(made)).first->second;
    }

  private:
    // Guards both maps. The stretches themselves are const once stored and are read without it.
    std::mutex mutex_;
    std::map<Family, std::vector<fs::path>> files_;
    std::map<std::pair<Family, std::string>, std::shared_ptr<const FileStretches>> stretches_;
};

// Built on first use, which the language makes safe between threads, and kept until the process
// ends, with the mappings and converted bytes it holds.
SourceCache& Cache() {
    static SourceCache cache;
    return cache;
}

// Both ends are included, so a draw of an index passes size - 1 as high.
std::size_t Uniform(Seeded& random, std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

// Up to want bytes from one stretch of one file of the family, at a word-aligned place.
void AppendSlice(const SourceFamily& family, Seeded& random, std::size_t want, Bytes& out) {
    const auto& files = Cache().files(family.family);
    if (files.empty()) {
        throw SourcesMissingError(std::string(family.name), FolderText(family.family));
    }
    // A file without usable stretches (a library without .rodata) is passed over for the next.
    std::size_t index = Uniform(random, 0, files.size() - 1);
    // Starts at the drawn file and wraps round, trying each file at most once: with 5 files and a
    // start at 3 the order is 3, 4, 0, 1, 2.
    for (std::size_t tries = 0; tries < files.size(); ++tries, index = (index + 1) % files.size()) {
        const auto stretches = Cache().stretches(family.family, files[index]);
        const std::size_t total = stretches->total();
        // Besides passing over files with next to nothing usable, this keeps total - 1 below from
        // wrapping when there are no stretches.
        if (total < 64) {
            continue;
        }
        // Draws a byte position over all stretches laid end to end, so a stretch is chosen in
        // proportion to its size. With stretches of 100 and 300 bytes, a pick of 250 passes the
        // first, becomes 150 and falls in the second.
        std::size_t pick = Uniform(random, 0, total - 1);
        for (const auto& s : stretches->stretches) {
            if (pick >= s.size()) {
                pick -= s.size();
                continue;
            }
            // May be less than want, so callers that need more must loop. It is at least 1 for a
            // want above 0, since pick lies inside the stretch, and so those loops advance.
            const std::size_t take = std::min(want, s.size());
            // Rounding down keeps the slice inside the stretch: with 1000 bytes and a take of 100,
            // a draw of 899 starts at 896 and ends at 996. The alignment counts from the stretch's
            // own start.
            const std::size_t start = Uniform(random, 0, s.size() - take) & ~std::size_t{3};
            out.insert(out.end(), s.begin() + long(start), s.begin() + long(start + take));
            return;
        }
    }
    // Reached when none of the family's files has 64 usable bytes; reported like a family without
    // files.
    throw SourcesMissingError(std::string(family.name), FolderText(family.family));
}

void AppendPadding(Seeded& random, std::size_t want, Bytes& out) {
    // One draw decides for the whole piece, so it is all 0xFF or all 0x00.
    out.insert(out.end(), want, Uniform(random, 0, 1) ? 0xFF : 0x00);
}

// A zlib stream of a stretch of an installed library, as firmware keeps compressed blocks.
void AppendDeflated(Seeded& random, std::size_t want, Bytes& out) {
    Bytes plain;
    // Asks for more plain bytes than want because packing shrinks them. The source is X86Code, so
    // the Compressed family needs those libraries as well as its own files.
    AppendSlice(FamilyOf(Family::X86Code), random, 4 * want, plain);
    Bytes packed = Deflate(plain, int(Uniform(random, 1, 9)));
    // Cuts a longer stream at want, so it may break off before its end. A shorter one stays short,
    // and BackgroundBytes goes on with another piece.
    packed.resize(std::min(packed.size(), want));
    out.insert(out.end(), packed.begin(), packed.end());
}

// An .xz stream of stretches of real files, as firmware keeps its packed blocks; presets up
// to 3 keep the evaluation quick, and differ from the higher ones only in how hard they look
// for matches.
void AppendXz(Seeded& random, std::size_t want, Bytes& out) {
    static const Family kPlain[] = {Family::X86Code, Family::ArmCode, Family::DocText};
    Bytes plain;
    // One slice may fall short of the target, so slices are joined, each from a newly drawn
    // family, until the plain bytes are exactly 3 * want.
    while (plain.size() < 3 * want) {
        AppendSlice(FamilyOf(kPlain[Uniform(random, 0, 2)]), random, 3 * want - plain.size(),
                    plain);
    }
    Bytes packed = XzCompress(plain, int(Uniform(random, 0, 3)));
    packed.resize(std::min(packed.size(), want));
    out.insert(out.end(), packed.begin(), packed.end());
}

// A bzip2 stream or an LZ4 frame of stretches of other architectures' code and of message
// catalogs: compressors that fold A and B do not hold.
void AppendBzip2OrLz4(Seeded& random, std::size_t want, Bytes& out) {
    static const Family kPlain[] = {Family::Arm64Code, Family::MipsPpcCode, Family::Catalogs};
    Bytes plain;
    while (plain.size() < 3 * want) {
        // The bounds 0 and 2 are the first and last index of kPlain and must change with its
        // length.
        AppendSlice(FamilyOf(kPlain[Uniform(random, 0, 2)]), random, 3 * want - plain.size(),
                    plain);
    }
    // The choice and the level are drawn in separate statements, which fixes their order, and both
    // are drawn whichever compressor is used.
    const bool bzip2 = Uniform(random, 0, 1) == 0;
    const int level = int(Uniform(random, 1, 9));
    Bytes packed = bzip2 ? Bzip2Compress(plain, level) : Lz4Compress(plain, level);
    packed.resize(std::min(packed.size(), want));
    out.insert(out.end(), packed.begin(), packed.end());
}

// A new mixture must be named here: otherwise BackgroundBytes takes it for a single family, and
// AppendSlice throws because it has no files.
bool IsMixture(const SourceFamily& family) {
    return family.family == Family::MixedA || family.family == Family::MixedB ||
           family.family == Family::MixedC;
}

}  // namespace

std::vector<const SourceFamily*> MixtureMembers(const SourceFamily& mixture) {
    // Named, not taken from the table, so that a family added later does not change the
    // mixtures that models were trained and measured on.
    static const std::vector<Family> kA = {Family::ArmCode,    Family::X86Code,
                                           Family::PcfFonts,   Family::ColumnFonts,
                                           Family::Compressed, Family::DocText};
    static const std::vector<Family> kB = {Family::ThumbLibraries, Family::X86Rodata,
                                           Family::PsfFonts,       Family::OutlineFonts,
                                           Family::IntegerTables,  Family::Padding};
    static const std::vector<Family> kC = {
        Family::Arm64Code, Family::MipsPpcCode, Family::ArmData, Family::Pcf100Fonts,
        Family::Catalogs,  Family::BinaryData,  Family::Bzip2Lz4};
    std::vector<const SourceFamily*> members;
    // Any fold other than 0 and 1 gets kC. BackgroundBytes picks members by index, so reordering a
    // list changes a mixture's bytes as much as adding to it does.
    for (const Family f : mixture.fold == 0 ? kA : mixture.fold == 1 ? kB : kC) {
        members.push_back(&FamilyOf(f));
    }
    return members;
}

Bytes BackgroundBytes(const SourceFamily& family, std::uint64_t seed, std::size_t size) {
    // The family's name goes into the seed, so renaming a family can change its bytes.
    Seeded random(SeedFor(family.name, seed));
    Bytes out;
    out.reserve(size);
    const bool mixture = IsMixture(family);
    const auto members = mixture ? MixtureMembers(family) : std::vector<const SourceFamily*>{};
    // A mixture without a padding family among its members pads all the same, as firmware
    // does.
    const bool padsItself = std::none_of(
        members.begin(), members.end(), [](const auto* m) { return m->family == Family::Padding; });
    while (out.size() < size) {
        // Pieces are 1 to 8 KiB in a mixture and 16 to 256 KiB otherwise, cut to what is left: a
        // draw of 3 asks for 3072 bytes, or 2000 if only 2000 are missing. The cut changes the
        // draws inside the last piece, so a shorter output need not be the beginning of a longer
        // one with the same seed.
        const std::size_t left = size - out.size();
        const std::size_t want =
            std::min(left, mixture ? Uniform(random, 1, 8) << 10 : Uniform(random, 16, 256) << 10);
        const SourceFamily* from = &family;
        if (mixture) {
            // Where padsItself holds, the range has one index past the members, which stands for
            // padding. Fold 0 has 6 members and draws 0 to 6, so about one piece in 7 is padding;
            // fold 1 has Padding among its 6 and draws 0 to 5.
            const std::size_t pick = Uniform(random, 0, members.size() - (padsItself ? 0 : 1));
            if (pick == members.size()) {
                AppendPadding(random, want, out);
                continue;
            }
            from = members[pick];
        }
        // The order of the tests matters for the draws: && stops before the coin toss for other
        // families, so only Compressed spends one here. Its other half falls through to
        // AppendSlice, on files that are already packed.
        if (from->family == Family::Padding) {
            AppendPadding(random, want, out);
        } else if (from->family == Family::Compressed && Uniform(random, 0, 1) == 0) {
            AppendDeflated(random, want, out);
        } else if (from->family == Family::Xz) {
            AppendXz(random, want, out);
        } else if (from->family == Family::Bzip2Lz4) {
            AppendBzip2OrLz4(random, want, out);
        } else {
            AppendSlice(*from, random, want, out);
        }
    }
    // No piece is longer than want, and want is at most left, so the loop ends at exactly size and
    // this leaves out as it is.
    out.resize(size);
    return out;
}

}  // namespace kestrow::sources
