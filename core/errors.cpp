/*
 * Builds the message text of each error, while the separate fields keep the same facts for
 * handlers.
 */
#include "errors.h"

namespace kestrow {

BoundsError::BoundsError(std::int64_t offset, std::int64_t length)
    : Error("offset " + std::to_string(offset) + " is outside the flash image of " +
            std::to_string(length) + " bytes"),
      offset_(offset),
      length_(length) {}

// The base is initialised before the members, so the message copies the strings before they are
// moved from.
FileError::FileError(FileSide side, std::string action, std::string path, std::string reason)
    : Error("cannot " + action + " '" + path + "': " + reason),
      side_(side),
      action_(std::move(action)),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

NothingLoadedError::NothingLoadedError() : Error("no flash file is open") {}

CancelledError::CancelledError() : Error("cancelled") {}

}  // namespace kestrow
