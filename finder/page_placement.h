#pragma once

#include <cstdint>
#include <functional>
#include <span>

// Where a picture that a candidate shows starts, to the byte. A page a few bytes off a picture
// shows nearly the same, and the models' evidence differs little between them; but a page s
// bytes late carries s bytes from after the picture at the end of its last band, and each of
// its bands ends with the first s columns of the band below, and a page s bytes early carries s
// bytes from before the picture at the start of its first band. Where the picture's edge
// columns are blank and the bytes beside it are not (code, tables), only its own page has edge
// columns that are blank in all six bands.
namespace kestrow {

// How far from a candidate its picture's start is looked for: half a band, as the first stage
// places a picture with blank margins in code up to some forty bytes off, and the pages a band
// off are the verifier's to weigh. Every blank column of the picture votes for its own page
// from wherever the candidate lies within reach.
inline constexpr std::int64_t kFineReach = 42;

// The offset within kFineReach of offset, free as free says, whose page's edge columns agree
// best across its six bands with the bytes of that column in the other bands, or offset where
// none agrees better (blank margins against blank bytes, padding of the picture's own colour:
// those pages tie, and the first stage's choice stands), or where the page chosen holds ink
// in the first or the last band alone of a column away from its edges (a caption, the foot of
// a photograph), whose edge columns cannot tell its ink from foreign bytes. Bytes outside
// image count as 0.
std::int64_t FinelyPlaced(std::span<const std::uint8_t> image, std::int64_t offset,
                          const std::function<bool(std::int64_t)>& free);

// How far from a candidate whose edge columns hold ink its picture's start is looked for by
// its rows, and how many bits shorter under the coder the page there must be than the
// candidate's. Measured on the evaluation's seeds 1 and 2 (training figures), near / exact /
// first of all 440 images each: 0.836 / 0.695 / 0.827 and 0.841 / 0.695 / 0.818 without the
// move; with a margin of 20 bits and a reach of 8, 0.834 / 0.709 / 0.825 and 0.841 / 0.725 /
// 0.818 (photographs and wallpapers most); 16, 0.836 / 0.714 / 0.830 and 0.845 / 0.727 /
// 0.823; 24, 0.839 / 0.714 / 0.832 and 0.850 / 0.732 / 0.827; 32 and 42 as 24 within a
// picture or two. At 24 a margin of 30 bits placed fewer (0.711 and 0.723 exact); on the
// candidates listed within 8 bytes of their picture, no margin moved 6 and 7 of those placed
// to the byte away, and 10 or 12 bits a framed text off its page.
inline constexpr std::int64_t kSmoothReach = 24;
inline constexpr double kSmoothMargin = 20;

// The length in bits of the page at an offset of image under a coder of one-bit pictures.
using PageBits = double (*)(std::span<const std::uint8_t> image, std::int64_t offset);

// Where a picture whose edge columns hold ink (a photograph, a drawing that fills the page),
// which FinelyPlaced cannot place, starts, as its rows tell: a page s bytes off wraps each
// band's rows s columns early or late, so that the rows break s columns from one edge where
// the picture's own run on, and takes in s foreign bytes at one end. So of the pages within
// kSmoothReach of offset, free as free says, the one shortest under bitsOf is the picture's,
// where it is kSmoothMargin bits shorter than the page at offset, the nearer of two as short;
// offset where an edge column of its page is blank, a byte of one blank in all six bands
// (FinelyPlaced's to tell, or a tie of blank bytes beside blank margins that nothing tells).
// Bytes outside image count as 0.
std::int64_t SmoothlyPlaced(std::span<const std::uint8_t> image, std::int64_t offset,
                            const std::function<bool(std::int64_t)>& free, PageBits bitsOf);

// Where the page at offset ties with the pages a few bytes off, its blank margin meeting bytes
// of the same blank beside it, so that they show the same drawing shifted, the one of them whose
// blank margins left and right are equal, free as free says: the drawing centred, as a
// picture made for the screen is, and as the first stage takes the middle of pages that score
// the same. offset where none of them centres it or where it ties with none. The pages that tie
// with the page at offset are those s bytes later whose first s columns are blank in all six
// bands while the s bytes after the page are of that blank, and those s bytes earlier whose
// last s columns are blank while the s bytes before it are, up to kFineReach. Measured with the
// model shipped on the evaluation's seeds 1 and 2 (training figures), near / exact / first:
// 0.843 / 0.716 / 0.834 to 0.845 / 0.730 / 0.836 and 0.852 / 0.732 / 0.830 to 0.852 / 0.730 /
// 0.830 (framed text 0.550 to 0.625 and 0.550 to 0.600, PCF fonts 0.318 to 0.455 and integer
// tables 0.591 to 0.727 on seed 1; shapes, wallpapers and bitmap text one fewer each on seed
// 2); the fold rotation (weights held out, the rule looked at) 0.908 / 0.767 / 0.892 to 0.917 /
// 0.758 / 0.900 on fold A and 0.820 / 0.730 / 0.800 to 0.820 / 0.750 / 0.800 on fold B.
std::int64_t CentredPlaced(std::span<const std::uint8_t> image, std::int64_t offset,
                           const std::function<bool(std::int64_t)>& free);

}  // namespace kestrow
