/*
 * Buffers output and writes it to the descriptor itself, so that errno can be kept at the moment a
 * write fails. The stream calls overflow when the buffer is full and sync on a flush, and both go
 * through flushAll. Nothing is flushed on destruction, so the owner has to call flushAll last.
 */
#include "standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrow::cli {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

}  // namespace

StandardOutput::StandardOutput() : buffer_(kBufferBytes) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool StandardOutput::flushAll() {
    const char* next = pbase();
    while (error_ == 0 && next < pptr()) {
        const ssize_t written = ::write(STDOUT_FILENO, next, std::size_t(pptr() - next));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for the reason.
            error_ = written < 0 ? errno : EIO;
            break;
        }
        next += written;
    }
    // Emptied after a failure too: the unwritten rest is dropped.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
}

std::string StandardOutput::failure() const {
    return error_ == 0 ? std::string() : std::strerror(error_);
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    if (!flushAll()) {
        return traits_type::eof();
    }
    // An eof here asks for a flush alone, with no character to store.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int StandardOutput::sync() {
    return flushAll() ? 0 : -1;
}

}  // namespace kestrow::cli
