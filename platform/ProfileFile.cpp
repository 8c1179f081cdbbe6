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

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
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
    start = end + (end + 1 < size && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// The section name of a "[NAME]" line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// The key of a "Key=Value" line.
std::optional<std::string_view> KeyOf(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, equals));
}

struct Location {
  std::optional<std::size_t> section;  // line of the section header
  std::optional<std::size_t> key;      // line of the key
  std::size_t sectionEnd = 0;          // line after the section's last key or header
};

Location Find(const std::vector<std::string>& lines, std::string_view section,
              std::string_view key) {
  Location where;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionOf(lines[i]);
    if (!name) continue;
    if (where.section) break;  // the end of the first matching section
    if (SameName(*name, section)) where.section = i, where.sectionEnd = i + 1;
  }
  if (!where.section) return where;
  for (std::size_t i = *where.section + 1; i < lines.size() && !SectionOf(lines[i]); ++i) {
    const auto name = KeyOf(lines[i]);
    if (!name) continue;
    where.sectionEnd = i + 1;
    if (!where.key && SameName(*name, key)) where.key = i;
  }
  return where;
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
    value = static_cast<std::int32_t>(pattern);
    return true;
  }
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  if (i == text.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > std::int64_t{1} << 31) return false;
  }
  const std::int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX) return false;
  value = static_cast<int>(result);
  return true;
}

const std::vector<std::string>& ProfileFile::Lines() const {
  if (loaded_) return lines_;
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
    readFailure_ = "it is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
  }
  return lines_;
}

const std::string& ProfileFile::ReadFailure() const {
  Lines();
  return readFailure_;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  const std::vector<std::string>& lines = Lines();
  const Location where = Find(lines, section, key);
  if (!where.key) return std::string(defaultValue.substr(0, kMaxValueLength));
  const std::string_view line = lines[*where.key];
  return std::string(Trim(line.substr(line.find('=') + 1)).substr(0, kMaxValueLength));
}

int ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                             int defaultValue) const {
  std::string text = ReadString(section, key, "");
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.replace(0, 2, "$");
  int value = 0;
  return ParseProfileInteger(text, value) ? value : defaultValue;
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  // What could not be read is never overwritten.
  if (!ReadFailure().empty()) throw Failure("Unable to write to " + path_);
  std::vector<std::string> lines = Lines();
  const Location where = Find(lines, section, key);
  const std::string entry = std::string(key) + "=" + std::string(value);
  if (where.key) {
    std::string& line = lines[*where.key];
    line = line.substr(0, line.find('=') + 1) + std::string(value);
  } else if (where.section) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(where.sectionEnd), entry);
  } else {
    std::string header = "[";
    header.append(section).append("]");
    lines.push_back(std::move(header));
    lines.push_back(entry);
  }
  std::string content;
  for (const std::string& line : lines) content.append(line).append("\r\n");
  try {
    auto stream = FileStream::Create(path_);
    stream->Write(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    stream->Close();
  } catch (const Failure&) {
    throw Failure("Unable to write to " + path_);
  }
  lines_ = std::move(lines);
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace imbrix
