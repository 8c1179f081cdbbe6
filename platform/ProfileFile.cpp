/*
 * Reads and writes an INI settings file kept as lines. The file is read once, on first need, into
 * lines_ with readFailure_ set. Indexed then maps folded section and key names to line numbers,
 * and reads take values from those lines. Writes edit a copy of the lines, rewrite the whole file
 * through Replace, and only then hold the new lines and drop the index, so the next read indexes
 * again.
 */
#include "platform/ProfileFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/Failure.h"
#include "platform/FileStream.h"

namespace imbrix {
namespace {

// Both values read and defaults are cut to this many characters.
constexpr std::size_t kMaxValueLength = 1023;
// Far more than any settings file; a larger one is not ours to read or rewrite.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Lines as editors leave them: ended by CR LF, LF or a lone CR (old Mac editors), after the
// UTF-8 byte-order mark that Notepad puts first.
std::vector<std::string> SplitLines(const Buffer& content) {
  std::vector<std::string> lines;
  const char* text = reinterpret_cast<const char*>(content.Data());
  const std::size_t size = content.Size();
  std::size_t start = size >= 3 && std::string_view(text, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (start < size) {
    std::size_t end = start;
    while (end < size && text[end] != '\n' && text[end] != '\r') ++end;
    lines.emplace_back(text + start, end - start);
    // For "a\r\nb" the first line ends at 1 and the next starts at 3, while a lone CR or LF
    // advances by one; "a\n\nb" gives "a", "", "b", and a final line end adds no empty line.
    start = end + (end + 1 < size && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// The section name of a "[NAME]" line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  // "[ x ] y" gives "x": the name runs to the first "]" and what follows is ignored; "[]" gives an
  // empty name.
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// The key of a "Key=Value" line.
std::optional<std::string_view> KeyOf(std::string_view line) {
  // The split is at the first "=", so a value may itself contain "=".
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, equals));
}

// Names as the file compares them: whatever the case of ASCII letters.
std::string Folded(std::string_view name) {
  // Only A to Z are folded; every other byte, non-ASCII letters among them, compares as it is.
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

ProfileFile::Index IndexOf(const std::vector<std::string>& lines) {
  ProfileFile::Index index;
  ProfileFile::Index::Section* open = nullptr;  // the first of its name: its keys count
  bool later = false;                           // a later section of a name already seen
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = SectionOf(lines[i])) {
      const auto [section, first] = index.Sections.try_emplace(Folded(*name));
      later = !first;
      open = first ? &section->second : nullptr;
      // End starts after the header so that keys added to an empty section go right below it. Each
      // key then moves End past itself, so comments after the last key stay below new keys.
      if (first) section->second.Header = i, section->second.End = i + 1;
      continue;
    }
    if (open == nullptr || later) continue;
    if (const auto key = KeyOf(lines[i])) {
      open->End = i + 1;
      // A repeated key keeps the line of its first occurrence; lines before any section header are
      // never indexed.
      open->Keys.try_emplace(Folded(*key), i);
    }
  }
  return index;
}

}  // namespace

bool ParseProfileInteger(std::string_view text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;
  if (text[i] == '$') {
    const std::string_view digits = text.substr(i + 1);
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t pattern = 0;
    for (const char c : digits) {
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return false;
      pattern = pattern * 16 + static_cast<std::uint32_t>(digit);
    }
    // "$FFFFFFFF" is the pattern 0xFFFFFFFF and gives -1.
    value = static_cast<std::int32_t>(pattern);
    return true;
  }
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  // A sign alone, "-" or "+", is no number.
  if (i == text.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    // The bound is 2^31 so that "-2147483648" passes here; "2147483648" is then refused by the
    // check below.
    if (magnitude > std::int64_t{1} << 31) return false;
  }
  const std::int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX) return false;
  value = static_cast<int>(result);
  return true;
}

const std::vector<std::string>& ProfileFile::Lines() const {
  if (loaded_) return lines_;
  // The flag is set before reading, so a failed read is not retried, and lines_ stays empty.
  loaded_ = true;
  try {
    lines_ = SplitLines(FileStream::OpenRead(path_)->ReadAll(kMaxFileSize));
  } catch (const IoFailure& failure) {
    switch (failure.ErrorNumber()) {
      case ENOENT:
        break;  // no file yet: every key has its default
      case EISDIR:
        readFailure_ = "it is a folder";
        break;
      case EINVAL:
        readFailure_ = "it is not a regular file";
        break;
      default:
        readFailure_ = std::strerror(failure.ErrorNumber());
        break;
    }
  } catch (const Failure&) {
    // Any other Failure is reported as the size limit; kMaxFileSize >> 20 is 1, so the text reads
    // "larger than 1 MiB".
    readFailure_ = "it is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
  }
  return lines_;
}

const std::string& ProfileFile::ReadFailure() const {
  // The load is forced so that a failure is known before anyone asks.
  Lines();
  return readFailure_;
}

const ProfileFile::Index& ProfileFile::Indexed() const {
  if (!index_) index_ = IndexOf(Lines());
  return *index_;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  const Index& index = Indexed();
  const auto found = index.Sections.find(Folded(section));
  if (found == index.Sections.end()) return std::string(defaultValue.substr(0, kMaxValueLength));
  const auto at = found->second.Keys.find(Folded(key));
  if (at == found->second.Keys.end()) return std::string(defaultValue.substr(0, kMaxValueLength));
  // at->second is a line of lines_, which Indexed has just loaded.
  const std::string_view line = lines_[at->second];
  // "Width = 640 " gives "640": the text after the first "=" is trimmed, then cut to the limit.
  return std::string(Trim(line.substr(line.find('=') + 1)).substr(0, kMaxValueLength));
}

int ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                             int defaultValue) const {
  std::string text = ReadString(section, key, "");
  // "0x1F" becomes "$1F"; "0x" alone is not converted and fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.replace(0, 2, "$");
  int value = 0;
  // A missing key reads as "", which does not parse, so it yields the default, as do "yes" and
  // "12px".
  return ParseProfileInteger(text, value) ? value : defaultValue;
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
  // Any nonzero integer reads true; text that is no integer gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  WriteStrings(section, {{std::string(key), std::string(value)}});
}

void ProfileFile::WriteStrings(std::string_view section,
                               const std::vector<std::pair<std::string, std::string>>& entries) {
  // What could not be read is never overwritten.
  if (!ReadFailure().empty()) throw Failure("Unable to write to " + path_);
  // The write works on a copy, so the held lines stay unchanged when the file cannot be written;
  // the index's line numbers fit the copy until the insertion below.
  std::vector<std::string> lines = Lines();
  const Index& index = Indexed();
  const auto found = index.Sections.find(Folded(section));
  // Keys there get their new values in place; new ones follow the section's last key, in
  // their order, a key given twice once (its last value).
  std::vector<std::string> added;
  std::map<std::string, std::size_t> addedAt;
  for (const auto& [key, value] : entries) {
    const std::string folded = Folded(key);
    if (found != index.Sections.end())
      if (const auto at = found->second.Keys.find(folded); at != found->second.Keys.end()) {
        std::string& line = lines[at->second];
        // The key's spelling and the blanks before "=" are kept, and the value is written
        // untrimmed.
        line = line.substr(0, line.find('=') + 1) + value;
        continue;
      }
    // Entries ("A","1") and ("a","2") for a new key give the single line "A=2".
    if (const auto [at, fresh] = addedAt.try_emplace(folded, added.size()); fresh) {
      added.push_back(key + "=" + value);
    } else {  // as written again in place: the first spelling, the last value
      std::string& line = added[at->second];
      line = line.substr(0, line.find('=') + 1) + value;
    }
  }
  if (found != index.Sections.end()) {
    // Keys go after the last key of the first section of that name, the only one indexed.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(found->second.End), added.begin(),
                 added.end());
  } else if (!added.empty()) {
    std::string header = "[";
    header.append(section).append("]");
    lines.push_back(std::move(header));
    lines.insert(lines.end(), added.begin(), added.end());
  }
  Replace(std::move(lines));
}

void ProfileFile::Replace(std::vector<std::string> lines) {
  std::string content;
  // Every line is written with CR LF, whatever line ends the file had, and the skipped byte-order
  // mark is not written back.
  for (const std::string& line : lines) content.append(line).append("\r\n");
  try {
    auto stream = FileStream::Create(path_);
    stream->Write(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    stream->Close();
  } catch (const Failure&) {
    throw Failure("Unable to write to " + path_);
  }
  // The lines are held only after the write succeeded; the index is dropped so the next read
  // indexes the new lines.
  lines_ = std::move(lines);
  index_.reset();
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace imbrix
