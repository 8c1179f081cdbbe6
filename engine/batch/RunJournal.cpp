#include "engine/batch/RunJournal.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/Failure.h"

namespace imbrix {
namespace {

constexpr std::string_view kHeader = "imbrix run journal 2\n";
constexpr std::string_view kVersionOneHeader = "imbrix run journal 1\n";
constexpr std::size_t kMaxJournal = std::size_t{64} << 20;

// Names may hold any byte but NUL: a backslash and a line end are escaped.
std::string Escaped(const std::string& name) {
  std::string out;
  for (const char c : name) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

struct JournalRecord {
  std::uint64_t size = 0;
  std::uint64_t checksum = 0;
  std::string name;
};

// "SIZE CHECKSUM NAME", as Record writes it: one blank after each number, and the name to the
// line's end as it stands, leading blanks and all.
std::optional<JournalRecord> RecordOf(std::string_view line) {
  JournalRecord record;
  const auto number = [&line](std::uint64_t& value, int base) {
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value, base);
    if (error != std::errc() || end == line.data() || end == line.data() + line.size() ||
        *end != ' ')
      return false;
    line.remove_prefix(static_cast<std::size_t>(end - line.data()) + 1);
    return true;
  };
  if (!number(record.size, 10) || !number(record.checksum, 16)) return std::nullopt;
  record.name = Unescaped(line);
  return record;
}

}  // namespace

std::uint64_t Checksum(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001B3u;
  }
  return hash;
}

RunJournal::RunJournal(const std::string& folder, const std::string& settings,
                       const std::optional<std::string>& versionOne)
    : path_(folder + kPathSeparator + kFileName) {
  const std::string settingsLine = "settings " + settings + "\n";
  // Only a regular file there is a journal. Anything else in its place (a folder, a link, a
  // FIFO, a device) is none of the run's, and a run that cannot keep its journal must not
  // start: after a crash it would resize its photos again.
  const PathKind kind = KindOfPath(path_);
  if (kind == PathKind::Other)
    throw Failure(path_ + " is no file of Imbrix's (a folder, a link or a device): move it away");
  std::string text;
  if (kind == PathKind::File) {
    const Buffer bytes = FileStream::OpenRead(path_)->ReadAll(kMaxJournal);
    text.assign(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
    found_ = Earlier::SetAside;
  }
  // Where the journal goes on, its records begin.
  std::size_t records = 0;
  const std::string head = std::string(kHeader) + settingsLine;
  const std::string headOfOne =
      versionOne ? std::string(kVersionOneHeader) + "settings " + *versionOne + "\n" : "";
  if (text.starts_with(head))
    records = head.size();
  else if (versionOne && text.starts_with(headOfOne))
    records = headOfOne.size();
  const bool same = records != 0;
  std::size_t kept = 0;  // the journal's complete lines, which the new one takes over
  if (same) {
    found_ = Earlier::Resumed;
    // "SIZE CHECKSUM NAME" lines; a last line cut short by a crash is no record.
    std::size_t at = records;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      if (end == std::string::npos) break;
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (const std::optional<JournalRecord> record = RecordOf(line))
        finished_[record->name] = {record->size, record->checksum};
    }
    kept = at;
  }
  // Written afresh and put in place of whatever the name held, then added to: never written
  // into a file the run did not make (a hard link to a file elsewhere stays as it is).
  const std::string fresh = same ? text.substr(0, kept) : head;
  std::unique_ptr<FileStream> placed = FileStream::Create(path_, Placement::ReplaceEntry);
  placed->Write(reinterpret_cast<const std::uint8_t*>(fresh.data()), fresh.size());
  placed->Close();
  file_ = FileStream::OpenAppend(path_, false, true);
  file_->Sync();
}

bool RunJournal::Finished(const std::string& name, const std::string& path) const {
  const auto entry = finished_.find(name);
  if (entry == finished_.end()) return false;
  try {
    const auto stream = FileStream::OpenRead(path);
    if (stream->Size() != entry->second.size) return false;
    const Buffer bytes = stream->ReadAll(static_cast<std::size_t>(entry->second.size));
    return Checksum(bytes.Data(), bytes.Size()) == entry->second.checksum;
  } catch (const std::exception&) {
    return false;
  }
}

bool RunJournal::ResultOfAnother(const std::string& name, const std::string& path) const {
  try {
    const auto stream = FileStream::OpenRead(path);
    const std::uint64_t size = stream->Size();
    std::optional<std::uint64_t> checksum;  // read only where a record has the file's size
    for (const auto& [recorded, entry] : finished_) {
      if (recorded == name || entry.size != size) continue;
      if (!checksum) {
        const Buffer bytes = stream->ReadAll(static_cast<std::size_t>(size));
        checksum = Checksum(bytes.Data(), bytes.Size());
      }
      if (*checksum == entry.checksum) return true;
    }
  } catch (const std::exception&) {
    // what cannot be read is no result of this run: the run finds out itself
  }
  return false;
}

void RunJournal::Record(const std::string& name, const std::uint8_t* data, std::size_t size) {
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "%llu %016llx ", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(Checksum(data, size)));
  const std::string line = numbers + Escaped(name) + "\n";
  std::lock_guard lock(mutex_);
  file_->Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  file_->Sync();
}

void RunJournal::Remove() {
  std::lock_guard lock(mutex_);
  if (file_) file_->Close();
  file_.reset();
  RemoveFile(path_);
}

}  // namespace imbrix
