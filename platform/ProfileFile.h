#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace imbrix {

// An INI file read and written the way the Windows profile functions do it: sections and keys
// match without regard to letter case, the first of duplicates wins, blanks around a value are
// not part of it, and every line the caller does not know stays where it is. Each write
// rewrites the file at once (CR LF line ends) through a temporary file, so a write that cannot
// finish leaves the previous file whole.
class ProfileFile {
 public:
  explicit ProfileFile(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }
  // Why the file could not be read ("it is a folder", the system's reason, ...); empty when it
  // was read or does not exist.
  const std::string& ReadFailure() const;

  // At most 1023 characters of the value; the default when the file, section or key is missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // The value as a whole number ("$" or "0x" for hexadecimal), or the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Replaces the value where it stands, or appends the key to its section, or the section with
  // the key to the file. Fails with "Unable to write to <path>".
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // Many keys of one section at once, as WriteString writes each, in one write of the file:
  // a section of thousands of keys costs one pass, not one a key.
  void WriteStrings(std::string_view section,
                    const std::vector<std::pair<std::string, std::string>>& entries);

  // Where a section and its keys stand among the lines: the first section of each name, the
  // first key of each name in it (names folded as the file compares them).
  struct Index {
    struct Section {
      std::size_t Header = 0;
      std::size_t End = 0;  // the line after its last key, or after its header
      std::map<std::string, std::size_t> Keys;
    };
    std::map<std::string, Section> Sections;
  };

 private:
  const std::vector<std::string>& Lines() const;
  const Index& Indexed() const;
  void Replace(std::vector<std::string> lines);  // writes them, then holds them

  std::string path_;
  mutable bool loaded_ = false;
  mutable std::vector<std::string> lines_;
  mutable std::optional<Index> index_;  // of lines_, once asked for
  mutable std::string readFailure_;
};

// Reads a profile integer: "$" with one to eight hexadecimal digits as a 32-bit pattern, or an
// optional sign and decimal digits within the 32-bit signed range, running to the end.
bool ParseProfileInteger(std::string_view text, int& value);

}  // namespace imbrix
