/*
 * Turns each kind of document error into the fixed text passed to Error, and keeps the kind for
 * whoever catches it.
 */
#include "document_error.h"

namespace kestrow {

namespace {

// With no default case, compilers that warn about unhandled enumerators can point out a kind
// without text.
const char* describe(DocumentError::Kind kind) {
    switch (kind) {
        case DocumentError::Kind::NoFileOpen:
            return "no flash file is open";
        case DocumentError::Kind::PageOutside:
            return "the page address is outside the flash file";
        case DocumentError::Kind::AddressNotWhole:
            return "the page address is not a whole number";
        case DocumentError::Kind::SlideshowNotFound:
            return "the slideshow signature is not in the flash file";
        case DocumentError::Kind::SlideshowUnreachable:
            return "the slideshow address names no page inside the flash file";
        case DocumentError::Kind::NoPageShown:
            return "no whole page of the flash file is shown to pack the cells into";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "the document cannot do this";
}

}  // namespace

DocumentError::DocumentError(Kind kind) : Error(describe(kind)), kind_(kind) {}

}  // namespace kestrow
