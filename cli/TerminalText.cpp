/*
 * Makes text fit for a terminal line: control bytes become backslash escapes, and a progress line
 * is cut to the terminal's width by counting UTF-8 characters, not bytes.
 */
#include "cli/TerminalText.h"

#include <cstdio>

#include "SystemTraits.h"  // IsPathSeparator

namespace imbrix {

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':  // where it separates folders it is no escape, and a name cannot hold it
        out += IsPathSeparator('\\') ? "\\" : "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[5];
          // The byte is written as three octal digits, so ESC (0x1B) becomes "\033" and DEL
          // becomes "\177"; five bytes hold the backslash, the three digits and the NUL.
          std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string FitToColumns(std::string_view text, int columns) {
  std::string out;
  int used = 0;
  for (const char c : text) {
    const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // not a UTF-8 tail
    // Only lead bytes count. With columns 1, both bytes C3 A9 of "é" are kept, and the next
    // character's lead byte stops the loop.
    if (starts && ++used > columns) break;
    out += c;
  }
  return out;
}

std::string ProgressLine(std::string_view text, int columns) {
  const std::string line = TerminalText(text);
  return columns > 0 ? FitToColumns(line, columns - 1) : line;
}

}  // namespace imbrix
