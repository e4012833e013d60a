#pragma once

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "cli_failure.h"
#include "errors.h"
#include "failure_report.h"
#include "image_file.h"

namespace kestrow::cli {

// Reports on every image in turn, even when some cannot be read: those are told on standard
// error, in turn with the others. report returns kSuccess or kNothingFound for its image; the
// command's exit code is the worst of them, kBadInput where an image could not be read.
inline int ReportOnEachImage(const std::vector<std::string>& paths, std::ostream& out,
                             const std::function<ExitCode(const ImageFile&)>& report) {
    int result = kSuccess;
    for (const std::string& path : paths) {
        try {
            const ImageFile image(path);
            result = std::max(result, int(report(image)));
            // Each image's report is out as soon as it is made, as a scan of many large
            // images takes a while; a write that fails keeps its reason for the end.
            out.flush();
        } catch (const Error&) {
            out.flush();
            result = std::max(result, ReportCurrentFailure(std::cerr));
        }
    }
    return result;
}

}  // namespace kestrow::cli
