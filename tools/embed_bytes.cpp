// Writes a file's bytes as the body of a C++ array of unsigned char, so that the build can
// compile a data file into the program:
//   embed_bytes INPUT OUTPUT

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: embed_bytes INPUT OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    if (!in.eof() && !in) {
        std::perror(argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::fprintf(out, "%u,%s", unsigned(static_cast<unsigned char>(bytes[i])),
                     i % 32 == 31 ? "\n" : "");
    }
    const bool written = std::fputc('\n', out) != EOF && std::fclose(out) == 0;
    if (!written) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
