#pragma once

#include "errors.h"

namespace kestrow {

// A verb of the document that cannot go on; the window shows the designed box for each kind.
class DocumentError : public Error {
  public:
    enum class Kind {
        NoFileOpen,            // a verb that needs an open flash file
        PageOutside,           // a page address outside every image, such as 300 nines
        AddressNotWhole,       // Update Graphics at a page address with a fraction
        SlideshowNotFound,     // the automatic search found no signature
        SlideshowUnreachable,  // the address found names no page inside the image
        NoPageShown,           // unpacked cells with no whole page shown to pack them into
    };

    explicit DocumentError(Kind kind);

    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

}  // namespace kestrow
