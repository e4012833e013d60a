#include "command.h"

namespace kestrow::cli {

// Each row is defined in its command's own file, cli/NAME_command.cpp.
extern const Command kLocateCommand;
extern const Command kScanCommand;
extern const Command kShowCommand;
extern const Command kExportCommand;
extern const Command kImportCommand;
extern const Command kDiffCommand;

std::span<const Command* const> Commands() {
    static const Command* const table[] = {
        &kLocateCommand, &kScanCommand,   &kShowCommand,
        &kExportCommand, &kImportCommand, &kDiffCommand,
    };
    return table;
}

}  // namespace kestrow::cli
