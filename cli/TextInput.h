#pragma once

#include <cstddef>
#include <string>

namespace imbrix {

// The whole text a command line names as input (a list, a report): a file, a pipe such as a
// shell's "<(find ...)", or standard input for "-", as a stream, at most limit bytes. Throws
// std::runtime_error "cannot read PATH: why" (or "... is over ...").
std::string ReadInputText(const std::string& path, std::size_t limit);

}  // namespace imbrix
