#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

// The families of real pictures and real backgrounds that the finder is measured on. Each
// family lies whole in one fold: a model is trained on the families of one fold and measured
// on those of the other, then the folds swap, so that every figure can say whether the
// families it comes from were seen in training. A third fold, C, is in no rotation: nothing
// learns from it and no choice is made by it, so that it measures the model shipped on
// families that neither it nor the people who built it have seen.
namespace kestrow::sources {

enum class SourceKind { Picture, Background };

inline constexpr int kFolds = 2;        // the folds of the rotation: fold 0 is "A", fold 1 is "B"
inline constexpr int kHeldOutFold = 2;  // "C": never learned from, measured once at the end
// Where a model learned from: a fold, or both (a model to ship, which no family of A or B is
// held out from; every family of C is).
inline constexpr int kBothFolds = 3;

enum class Family {
    // pictures
    Text,
    FramedText,
    BitmapText,
    Icons,
    TangoIcons,
    XBitmaps,
    Shapes,
    Photos,
    Wallpapers,
    Logo,
    Frames,
    // backgrounds
    ArmCode,
    ThumbLibraries,
    OtherCode,
    BootLoaders,
    DeviceFirmware,
    X86Code,
    X86Rodata,
    PcfFonts,
    PsfFonts,
    ColumnFonts,
    OutlineFonts,
    Compressed,
    IntegerTables,
    DataTables,
    DocText,
    Padding,
    Audio,
    Xz,
    MixedA,
    MixedB,
    // pictures of fold C
    UrwText,
    OperatorNames,
    LxdeIcons,
    UkuiPhotos,
    Indicators,
    // backgrounds of fold C
    Arm64Code,
    MipsPpcCode,
    ArmData,
    Pcf100Fonts,
    Bzip2Lz4,
    Catalogs,
    BinaryData,
    MixedC,
};

struct SourceFamily {
    Family family;
    std::string_view name;
    SourceKind kind;
    int fold;
    // A background that holds no picture of its own: its candidates are false ones, and it
    // gives hard negatives. Firmware may hold real screen graphics, so it is not.
    bool pictureFree;
    std::string_view from;  // where its sources come from
};

// clang-format off
inline constexpr std::array kFamilies = {
    SourceFamily{Family::Text, "text", SourceKind::Picture, 0, false,
        "words of /usr/share/common-licenses in DejaVu, Liberation and FreeFont (fonts-dejavu-core, fonts-liberation2, fonts-freefont-ttf), 7-30 px, no antialiasing; underlined or inverted at times"},
    SourceFamily{Family::FramedText, "framed-text", SourceKind::Picture, 1, false,
        "the same words and fonts in single, thick, double, inset and rounded frames, underlined or inverted at times"},
    SourceFamily{Family::BitmapText, "bitmap-text", SourceKind::Picture, 1, false,
        "the same words in the X11 bitmap fonts at their own sizes (xfonts-base, xfonts-75dpi), framed, underlined or inverted at times"},
    SourceFamily{Family::Icons, "icons", SourceKind::Picture, 0, false,
        "Adwaita PNG icons of 16-48 px (adwaita-icon-theme), thresholded or dithered, some with a caption"},
    SourceFamily{Family::TangoIcons, "tango-icons", SourceKind::Picture, 1, false,
        "Tango PNG icons (tango-icon-theme), thresholded or dithered, some with a caption"},
    SourceFamily{Family::XBitmaps, "xbitmaps", SourceKind::Picture, 0, false,
        "X bitmaps of /usr/include/X11/bitmaps (xbitmaps), placed, doubled or as fill patterns"},
    SourceFamily{Family::Shapes, "shapes", SourceKind::Picture, 0, false,
        "rectangles, ellipses, polygons, arcs and lines drawn by QPainter, outlined, filled black or with grey gradients dithered, a word beside them at times"},
    SourceFamily{Family::Photos, "photos", SourceKind::Picture, 1, false,
        "crops of the photographs of /usr/share/backgrounds/mate/nature (mate-backgrounds), dithered"},
    SourceFamily{Family::Wallpapers, "wallpapers", SourceKind::Picture, 0, false,
        "crops of the abstract and desktop wallpapers of /usr/share/backgrounds/mate (mate-backgrounds), dithered"},
    SourceFamily{Family::Logo, "logo", SourceKind::Picture, 0, false,
        "a mostly blank screen with one small icon or short word, framed at times"},
    SourceFamily{Family::Frames, "frames", SourceKind::Picture, 1, false,
        "runs of 2-8 animation frames: scrolling words, a moving icon, a filling bar, a blinking word"},
    SourceFamily{Family::ArmCode, "arm-code", SourceKind::Background, 0, true,
        "code sections of the ARM and Thumb-2 C libraries (libc6-armel-cross, libc6-armhf-cross, libstdc++6-armhf-cross, libgcc-s1-armhf-cross)"},
    SourceFamily{Family::ThumbLibraries, "thumb-libraries", SourceKind::Background, 1, true,
        "code sections of newlib's Thumb and Cortex-M static libraries (libnewlib-arm-none-eabi)"},
    SourceFamily{Family::OtherCode, "other-code", SourceKind::Background, 0, true,
        "code sections of u-boot's MIPS, PowerPC, RISC-V, x86 and ARM64 builds (u-boot-qemu)"},
    SourceFamily{Family::BootLoaders, "boot-loaders", SourceKind::Background, 0, false,
        "whole boot loaders and option ROMs (u-boot-qemu ARM builds, seabios, ipxe-qemu)"},
    SourceFamily{Family::DeviceFirmware, "device-firmware", SourceKind::Background, 1, false,
        "whole firmware of ARM7 and Cortex-M devices (nxt-firmware, hackrf-firmware, firmware-tomu, ubertooth-firmware)"},
    SourceFamily{Family::X86Code, "x86-code", SourceKind::Background, 0, true,
        "code sections of the x86-64 libraries that scripts/setup.sh installs (libc6, libstdc++6, Qt, ICU, LLVM, ...)"},
    SourceFamily{Family::X86Rodata, "x86-rodata", SourceKind::Background, 1, true,
        ".rodata sections of the same x86-64 libraries"},
    SourceFamily{Family::PcfFonts, "pcf-fonts", SourceKind::Background, 0, true,
        "glyph bitmaps of the X11 fonts, decompressed (xfonts-base, xfonts-75dpi)"},
    SourceFamily{Family::PsfFonts, "psf-fonts", SourceKind::Background, 1, true,
        "glyph tables of the console fonts, decompressed (console-setup-linux)"},
    SourceFamily{Family::ColumnFonts, "column-fonts", SourceKind::Background, 0, true,
        "the console fonts' glyphs as column bytes in bands, fixed and proportional, as small screens' firmware keeps them"},
    SourceFamily{Family::OutlineFonts, "outline-fonts", SourceKind::Background, 1, true,
        "whole TrueType fonts (fonts-dejavu-core, fonts-liberation2, fonts-freefont-ttf)"},
    SourceFamily{Family::Compressed, "compressed", SourceKind::Background, 0, true,
        "the gzip files (manual pages, changelogs) of base packages and zlib streams of the x86-64 libraries"},
    SourceFamily{Family::IntegerTables, "integer-tables", SourceKind::Background, 1, true,
        "symbol, relocation, hash, unwind and pointer tables of the ARM and x86-64 libraries"},
    SourceFamily{Family::DataTables, "data-tables", SourceKind::Background, 0, true,
        "binary tables of data files: time zones (tzdata), the C.UTF-8 locale's character classes (libc-bin), terminal descriptions (ncurses-base)"},
    SourceFamily{Family::DocText, "doc-text", SourceKind::Background, 0, true,
        "plain text of /usr/share/common-licenses and the copyright files of base packages"},
    SourceFamily{Family::Padding, "padding", SourceKind::Background, 1, true,
        "stretches of 0x00 and of 0xFF"},
    SourceFamily{Family::Audio, "audio", SourceKind::Background, 1, true,
        "sounds as files keep them: PCM of alsa-utils' .wav, Ogg Vorbis of sound-theme-freedesktop"},
    SourceFamily{Family::Xz, "xz", SourceKind::Background, 1, true,
        "xz streams (presets 0-3) of stretches of the x86-64 libraries, the ARM libraries and the licence texts"},
    SourceFamily{Family::MixedA, "mixed-a", SourceKind::Background, 0, true,
        "blocks of 1-8 KiB from fold A's picture-free families and of 0x00 or 0xFF padding"},
    SourceFamily{Family::MixedB, "mixed-b", SourceKind::Background, 1, true,
        "blocks of 1-8 KiB from fold B's picture-free families"},
    SourceFamily{Family::UrwText, "urw-text", SourceKind::Picture, 2, false,
        "words of /usr/share/common-licenses in the URW fonts (fonts-urw-base35: Nimbus, C059, P052, Bookman, Gothic), 7-30 px, no antialiasing; framed, underlined or inverted at times"},
    SourceFamily{Family::OperatorNames, "operator-names", SourceKind::Picture, 2, false,
        "a network operator's logo: one or two short words in Carlito, Caladea, Cantarell or Noto Mono (fonts-crosextra-carlito, fonts-crosextra-caladea, fonts-cantarell, fonts-noto-mono), large, with a bar, a box or an LXDE icon beside them at times"},
    SourceFamily{Family::LxdeIcons, "lxde-icons", SourceKind::Picture, 2, false,
        "nuoveXT2 PNG icons of 16-48 px (lxde-icon-theme), thresholded or dithered, in a row or a grid, some with a caption in the URW fonts"},
    SourceFamily{Family::UkuiPhotos, "ukui-photos", SourceKind::Picture, 2, false,
        "crops of the photographs and wallpapers of ukui-wallpapers and lomiri-wallpapers-20.04, dithered, whole screen or beside a caption"},
    SourceFamily{Family::Indicators, "indicators", SourceKind::Picture, 2, false,
        "runs of 2-8 frames of a phone's indicators: signal bars, a battery filling, a spinner turning, a clock's hands, a counter in the URW fonts"},
    SourceFamily{Family::Arm64Code, "arm64-code", SourceKind::Background, 2, true,
        "code sections of the AArch64 C and C++ libraries (libc6-arm64-cross, libstdc++6-arm64-cross, libgcc-s1-arm64-cross)"},
    SourceFamily{Family::MipsPpcCode, "mips-ppc-code", SourceKind::Background, 2, true,
        "code sections of the MIPS (little-endian) and PowerPC (big-endian) C libraries (libc6-mipsel-cross, libc6-powerpc-cross)"},
    SourceFamily{Family::ArmData, "arm-data", SourceKind::Background, 2, true,
        ".rodata and .data sections of the 32-bit ARM and the AArch64 libraries"},
    SourceFamily{Family::Pcf100Fonts, "pcf-100dpi", SourceKind::Background, 2, true,
        "glyph bitmaps of the 100 dpi X11 fonts, decompressed (xfonts-100dpi)"},
    SourceFamily{Family::Bzip2Lz4, "bzip2-lz4", SourceKind::Background, 2, true,
        "bzip2 streams (blocks of 100-900 KiB) and LZ4 frames of stretches of the AArch64, MIPS and PowerPC libraries and of gettext catalogs"},
    SourceFamily{Family::Catalogs, "catalogs", SourceKind::Background, 2, true,
        "gettext .mo message catalogs of base packages and of scripts/setup.sh's (coreutils, man-db, shared-mime-info, appstream, ...)"},
    SourceFamily{Family::BinaryData, "binary-data", SourceKind::Background, 2, true,
        "file's compiled magic (libmagic-mgc) and ICC colour profiles (icc-profiles-free)"},
    SourceFamily{Family::MixedC, "mixed-c", SourceKind::Background, 2, true,
        "blocks of 1-8 KiB from fold C's picture-free families and of 0x00 or 0xFF padding"},
};
// clang-format on

const SourceFamily& FamilyOf(Family family);

// The family named name, or nullptr.
const SourceFamily* FamilyNamed(std::string_view name);

// Whether the family is of the fold; fold -1 for both folds of the rotation, A and B. Fold C
// is never among them: it is measured only where it is asked for by name.
bool InFold(const SourceFamily& family, int fold);

// The families of a kind in a fold (as InFold), in the table's order.
std::vector<const SourceFamily*> FamiliesOf(SourceKind kind, int fold = -1);

// "A", "B", "C", or "A and B" for kBothFolds.
std::string_view FoldName(int fold);

// The fold named "A", "B" or "C" (or "a", "b", "c"), kBothFolds for "AB", or -1.
int FoldNamed(std::string_view name);

}  // namespace kestrow::sources
