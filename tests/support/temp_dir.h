#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrow::testing {

// A fresh folder for one test's files, removed with everything in it afterwards.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrow-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // The names in the folder, for checking that no stray file was left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A pattern in which neighbouring bytes differ, so that a shifted copy shows.
inline std::vector<std::uint8_t> CountingBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = std::uint8_t(i * 7 + 3);
    }
    return bytes;
}

// A file that an operation should refuse, and a word of the reason it should give.
struct FileFailureCase {
    const char* name;
    std::string path;
    const char* reason;
};

// Targets that a save cannot write to: a file in a folder that does not exist, and a name taken
// by a folder that is not empty (made here, so the folder's name is among dir's entries).
inline std::vector<FileFailureCase> UnwritableTargets(const TempDir& dir) {
    std::filesystem::create_directory(dir.file("taken.fls"));
    WriteFile(dir.file("taken.fls") + "/inside", {42});
    return {
        {"missing folder", dir.file("nowhere/out.fls"), "No such file or directory"},
        {"folder in the way", dir.file("taken.fls"), "directory"},
    };
}

}  // namespace kestrow::testing
