// Writes an image of the page scanner's corpus, with the offsets of its planted pictures on
// standard output:
//   corpus_image IMAGE SIZE PICTURES SEED
// README's sample sheet is the scan of corpus_image sample.fls 1048576 4 42.

#include <cstdio>
#include <fstream>
#include <string>

#include "page_corpus.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: corpus_image IMAGE SIZE PICTURES SEED\n");
        return 2;
    }
    using namespace kestrow::corpus;
    const auto image =
        MakeCorpusImage(std::stoul(argv[2]), std::stoi(argv[3]), std::stoull(argv[4]));
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.bytes.data()),
              std::streamsize(image.bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "corpus_image: %s: cannot write\n", argv[1]);
        return 4;
    }
    for (const PlantedPicture& p : image.pictures) {
        std::printf("%lld\t%s%s\n", static_cast<long long>(p.offset),
                    std::string(kDrawings[std::size_t(p.drawing)].name).c_str(),
                    p.inverted ? ", inverted" : "");
    }
    return 0;
}
