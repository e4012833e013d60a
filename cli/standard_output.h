#pragma once

#include <streambuf>
#include <string>
#include <vector>

namespace kestrow::cli {

// Standard output for the commands' results, which keeps the reason of the first write that
// failed: by the time the stream reports the failure, errno has long been reused. Once a write
// has failed nothing more is written.
class StandardOutput : public std::streambuf {
  public:
    StandardOutput();
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Writes out what is buffered; false when this or an earlier write failed.
    bool flushAll();
    // Why the first failed write failed ("Bad file descriptor"); empty while none has.
    std::string failure() const;

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    std::vector<char> buffer_;
    int error_ = 0;
};

}  // namespace kestrow::cli
