#pragma once

#include "bitmap_import.h"
#include "cell_grid.h"

// Turning a picture of any colours into the black and white of the cells.
namespace kestrow {

enum class Conversion {
    ExactBlack,      // Load BMP's rule: black only where the colour is exactly 0
    Threshold,       // black where the grey level is below the threshold
    FloydSteinberg,  // error diffusion to four neighbours, 7/16, 3/16, 5/16, 1/16
    Atkinson,        // error diffusion of 6/8 of the error to six neighbours
    OrderedBayer8,   // the 8 x 8 Bayer matrix as thresholds
};

struct ConversionOptions {
    Conversion method = Conversion::Threshold;
    int threshold = 128;  // 0 to 255: a grey level below it is black
    bool invert = false;  // black and white swapped afterwards
};

// The grey level of a colour 0xRRGGBB, 0 black to 255 white: its luminance, with the weights
// of ITU-R BT.601, rounded.
int GreyLevel(std::uint32_t rgb);

// Sets every cell from the picture's top-left 84 x 48 pixels by the conversion; where the
// picture does not reach, and where it is fully transparent, it counts as white. Dithering
// runs row by row from the left.
void ConvertPicture(CellGrid& cells, const Picture& picture, const ConversionOptions& options);

// Otsu's threshold of the picture's top-left 84 x 48 pixels, of those that it has (a smaller
// picture's are all counted, and nothing else): the level t that best splits the
// grey levels into those below t and those at or above it (the largest variance between the
// two classes; the lowest such t). 128 for a picture of one level.
int OtsuThreshold(const Picture& picture);

}  // namespace kestrow
