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

}  // namespace kestrow
