#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "where.h"

// The commands of kestrow-cli, each a function of its parsed options that writes its data to
// out and returns the exit code; failures that end a command are thrown as CliFailure.
namespace kestrow::cli {

struct LocateOptions {
    std::vector<std::string> images;
    bool json = false;
    std::int64_t alternates = 0;
};
// Reports on every image even when some cannot be read: those are told on err.
int Locate(const LocateOptions& options, std::ostream& out, std::ostream& err);

struct ScanOptions {
    std::vector<std::string> images;
    bool json = false;
    std::int64_t top = 10;
    std::string sheet;  // none when empty
};
// Reports on every image even when some cannot be read: those are told on err.
int Scan(const ScanOptions& options, std::ostream& out, std::ostream& err);

struct PageOptions {
    Where where;
    std::string image;
};
int Show(const PageOptions& options, std::ostream& out);

struct ExportOptions {
    PageOptions page;
    std::string picture;
};
int Export(const ExportOptions& options);

struct ImportOptions {
    PageOptions page;
    std::string picture;
    std::string output;  // the image itself with --in-place
    bool inPlace = false;
};
int Import(const ImportOptions& options);

struct DiffOptions {
    std::optional<Where> where;
    std::string a;
    std::string b;
    bool json = false;
};
int Diff(const DiffOptions& options, std::ostream& out);

}  // namespace kestrow::cli
