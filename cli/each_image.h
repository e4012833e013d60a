#pragma once

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli_failure.h"
#include "errors.h"
#include "image_file.h"

namespace kestrow::cli {

// Reports on every image in turn, even when some cannot be read: those are told on err.
// report returns kSuccess or kNothingFound for its image; the command's exit code is the
// worst of them, kBadInput where an image could not be read.
inline int ReportOnEachImage(const std::vector<std::string>& paths, std::ostream& err,
                             const std::function<ExitCode(const ImageFile&)>& report) {
    int result = kSuccess;
    for (const std::string& path : paths) {
        try {
            const ImageFile image(path);
            result = std::max(result, int(report(image)));
        } catch (const FileError& e) {
            err << "kestrow-cli: " << path << ": cannot " << e.action() << ": " << e.reason()
                << "\n";
            result = kBadInput;
        }
    }
    return result;
}

}  // namespace kestrow::cli
