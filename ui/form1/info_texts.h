#pragma once

#include <QString>

namespace kestrow {

// The usage help that "How?" shows: nine lines, each ending with a line break.
QString HelpText();

// The credits that "About" shows: nine lines joined by line breaks, the fourth a single blank.
QString AboutText();

}  // namespace kestrow
