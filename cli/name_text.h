#pragma once

#include <string>
#include <string_view>

namespace kestrow::cli {

// A file name as one field of a line of text: as it is, unless it holds a control character
// (tab and newline among them), a double quote or a backslash; then in double quotes with
// those written as C escapes (\t, \n, \", \\, and \ooo in octal for the others), as git
// quotes names, so that a name can neither split a record nor pass for two.
std::string QuotedName(std::string_view name);

}  // namespace kestrow::cli
