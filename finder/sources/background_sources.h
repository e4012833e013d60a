#pragma once

#include <cstddef>
#include <cstdint>

#include "source_families.h"
#include "source_files.h"

namespace kestrow::sources {

// size bytes of a background family, cut from its installed files: stretches of 16-256 KiB
// (blocks of 1-8 KiB for the mixtures), each from a file and a place that the seed picks.
// The same family, seed and size give the same bytes wherever the same packages are
// installed. Safe to call from several threads. Throws SourcesMissingError when the family's
// files are not installed, and SourceFormatError or FileError for a file that cannot be read.
Bytes BackgroundBytes(const SourceFamily& family, std::uint64_t seed, std::size_t size);

// The families whose blocks a mixture takes.
std::vector<const SourceFamily*> MixtureMembers(const SourceFamily& mixture);

}  // namespace kestrow::sources
