#include "temporary_file_registry.h"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kestrow {

namespace {

// Fixed places, so that the handler reads only memory that no other thread frees or moves.
// A place is taken by claiming it (free to claimed), filling its path, and marking it in use;
// the handler unlinks only the places in use.
constexpr int kPlaces = 16;
enum PlaceState : int { kFree, kClaimed, kInUse };

struct Place {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};

std::array<Place, kPlaces> places;

constexpr std::array<int, 5> kSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};
std::array<struct sigaction, kSignals.size()> previous{};
std::atomic<bool> installed{false};
std::mutex installing;

void removeAll() {
    for (Place& place : places) {
        if (place.state.load() == kInUse) {
            ::unlink(place.path);
        }
    }
}

void removeRegistered(int signal) {
    removeAll();
    // Every one of them back as it was, so that a later registration, in a process that lives
    // on through its own handler, installs from the actions before this one.
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &previous[i], nullptr);
    }
    installed = false;
    // Blocked until this handler returns, then taken by the action just put back.
    ::raise(signal);
}

void installHandlers() {
    if (installed.load()) {
        return;
    }
    const std::lock_guard lock(installing);
    if (installed.load()) {
        return;
    }
    // Once in the process's life; atexit fails only past the 32 functions that it must take.
    [[maybe_unused]] static const int atExit = std::atexit(removeAll);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction now {};
        ::sigaction(kSignals[i], nullptr, &now);
        // A signal that the process was started to ignore (nohup) must stay ignored.
        if (now.sa_handler == SIG_IGN) {
            previous[i] = now;
            continue;
        }
        struct sigaction handler {};
        handler.sa_handler = removeRegistered;
        sigemptyset(&handler.sa_mask);
        for (const int other : kSignals) {
            sigaddset(&handler.sa_mask, other);
        }
        handler.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &handler, &previous[i]);
    }
    installed = true;
}

}  // namespace

RegisteredTemporaryFile::RegisteredTemporaryFile(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        return;
    }
    installHandlers();
    for (int i = 0; i < kPlaces; ++i) {
        int expected = kFree;
        if (places[std::size_t(i)].state.compare_exchange_strong(expected, kClaimed)) {
            Place& place = places[std::size_t(i)];
            std::memcpy(place.path, path.c_str(), path.size() + 1);
            place.state = kInUse;
            slot_ = i;
            return;
        }
    }
}

RegisteredTemporaryFile::~RegisteredTemporaryFile() {
    if (slot_ >= 0) {
        places[std::size_t(slot_)].state = kFree;
    }
}

}  // namespace kestrow
