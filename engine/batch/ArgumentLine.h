#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace imbrix {

// Arguments as one line, quoted where they hold blanks or quotes, and back: "..." holds blanks,
// and \" and \\ inside it stand for " and \; any other backslash is itself, as in a Windows
// path typed by hand ("D:\My Photos\small").
std::string JoinArguments(const std::vector<std::string>& arguments);
std::vector<std::string> SplitArguments(std::string_view line);

}  // namespace imbrix
