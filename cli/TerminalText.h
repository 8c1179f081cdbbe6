#pragma once

#include <string>
#include <string_view>

namespace imbrix {

// A line for the terminal with every control character escaped as GNU ls -b does ("\n", "\t",
// "\033", and "\\" for a backslash where it is no path separator), so that a file name can
// neither forge lines nor reach the terminal as a command. Other bytes, UTF-8 included, stay as
// they are.
std::string TerminalText(std::string_view text);

// The start of text that fits in columns, a character a column (UTF-8 kept whole).
std::string FitToColumns(std::string_view text, int columns);

// The progress line for a terminal of columns (0 where its width is unknown): escaped, and a
// column short of the width, so that it never wraps and the next line blanks it whole.
std::string ProgressLine(std::string_view text, int columns);

}  // namespace imbrix
