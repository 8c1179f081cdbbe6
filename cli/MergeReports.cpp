/*
 * Checks that several JSON Lines run reports are the shards of one finished run and writes them
 * out as a single report. ReadReport reads each file whole and checks it line by line, using
 * FlatObject to take every line apart into its members. It keeps the header's members, the shard
 * it names, and where each file record sits in the text. MergeReports then compares every report
 * with the first, demands each shard 1..N exactly once, and checks that each record belongs to its
 * shard. It then writes the header, the records sorted by source, and an end record, copying each
 * record's bytes unchanged.
 */
#include "cli/MergeReports.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "cli/RunReport.h"
#include "cli/TextInput.h"
#include "engine/batch/FolderScan.h"
#include "engine/batch/Shard.h"
#include "platform/FileStream.h"
#include "platform/Folders.h"

namespace imbrix {
namespace {

// The members of a one-level JSON object as the report writes them: strings (unescaped),
// numbers and null as their text. nullopt for anything else.
std::optional<std::map<std::string, std::string>> FlatObject(const std::string& text) {
  std::size_t at = 0;
  // Newlines are not skipped because ReadReport has already split the text at them; skipping '\r'
  // lets a CRLF line parse.
  const auto skip = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
  };
  // Starts at an opening quote and leaves at just past the closing one; without that quote, or
  // with a backslash at the end, the string is nullopt.
  const auto string = [&]() -> std::optional<std::string> {
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    std::string out;
    for (++at; at < text.size(); ++at) {
      const char c = text[at];
      if (c == '"') {
        ++at;
        return out;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (++at >= text.size()) return std::nullopt;
      switch (text[at]) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          // Exactly four hex digits must follow 'u', or the whole line is refused.
          if (at + 4 >= text.size() ||
              !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                           text.begin() + static_cast<std::ptrdiff_t>(at) + 5,
                           [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); }))
            return std::nullopt;
          const unsigned code =
              static_cast<unsigned>(std::stoul(text.substr(at + 1, 4), nullptr, 16));
          at += 4;
          // The report escapes control characters and U+FFFD only, all below U+10000.
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            // Two bytes for U+0080..U+07FF, e.g. 0xE9 gives 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            // Three bytes otherwise: U+FFFD gives 0xEF, 0xBF and 0xBD. Escaped surrogate pairs are
            // not joined.
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          out += text[at];  // \" \\ \/
      }
    }
    // The text ended inside the string.
    return std::nullopt;
  };
  std::map<std::string, std::string> members;
  skip();
  // The object must open with '{' and hold at least one member, so "{}" is refused.
  if (at >= text.size() || text[at++] != '{') return std::nullopt;
  for (;;) {
    skip();
    const std::optional<std::string> name = string();
    if (!name) return std::nullopt;
    skip();
    if (at >= text.size() || text[at++] != ':') return std::nullopt;
    skip();
    std::optional<std::string> value;
    if (at < text.size() && text[at] == '"') {
      value = string();
    } else {
      // A number or null is taken as the raw text up to the next ',' or '}', e.g. "12.3" from
      // ,"ms":12.3}. An empty value, or no ',' or '}' at all, refuses the line.
      const std::size_t end = text.find_first_of(",}", at);
      if (end != std::string::npos && end > at) value = text.substr(at, end - at);
      at = end;
    }
    if (!value || at == std::string::npos) return std::nullopt;
    // A repeated name keeps its last value.
    members[*name] = *value;
    skip();
    if (at < text.size() && text[at] == ',') {
      ++at;
      continue;
    }
    if (at < text.size() && text[at] == '}') {
      ++at;
      skip();
      // Anything after the closing brace but spaces, tabs or '\r' refuses the line.
      return at == text.size() ? std::optional(members) : std::nullopt;
    }
    return std::nullopt;
  }
}

// One file record of a report, kept with just the members the merge compares and counts.
struct Record {
  std::string Source;
  std::string Target;
  std::string Outcome;
  // Where it stands in its report's Text, as written, without its line end.
  std::size_t LineAt = 0, LineSize = 0;
};

// A report as read: its text once, its records pointing into it, so that a merge holds little
// more than the reports it reads.
struct ShardReport {
  std::string Text;
  std::string Path;
  std::map<std::string, std::string> Header;
  Shard Part;
  std::vector<Record> Records;
};

// Refuses the report unless its first line is a header with report "imbrix-batch", a shard that
// ParseShard accepts, settings and version. Every later line must be a file record with source and
// outcome, and the last record must be the end record "finished".
ShardReport ReadReport(const std::string& path) {
  ShardReport report;
  try {
    // Read failures are rethrown as MergeRefused, so the caller sees one kind of error.
    report.Text = ReadInputText(path, SIZE_MAX);
  } catch (const std::runtime_error& failure) {
    throw MergeRefused(failure.what());
  }
  const std::string& text = report.Text;
  report.Path = path;
  std::size_t at = 0, number = 0;
  std::optional<std::string> end;
  while (at < text.size()) {
    // A last line without '\n' is still read, and a final '\n' adds no empty line. An empty line
    // in the middle fails FlatObject and refuses the report.
    std::size_t stop = text.find('\n', at);
    if (stop == std::string::npos) stop = text.size();
    const std::string line = text.substr(at, stop - at);
    at = stop + 1;
    ++number;
    const std::string where = path + " line " + std::to_string(number);
    const auto object = FlatObject(line);
    if (!object)
      throw MergeRefused(where + " is no record of a JSON Lines report" +
                         (number == 1 ? " (a CSV report cannot be merged: give --report a "
                                        "name that does not end in .csv)"
                                      : ""));
    if (number == 1) {
      if (!object->contains("report") || object->at("report") != "imbrix-batch")
        throw MergeRefused(path +
                           " starts without the header record of imbrix-batch's reports "
                           "(a report of an older version, or no report)");
      const std::optional<Shard> part =
          object->contains("shard") ? ParseShard(object->at("shard")) : std::nullopt;
      if (!part || !object->contains("settings") || !object->contains("version"))
        throw MergeRefused(where + ": the header record is damaged");
      report.Header = *object;
      report.Part = *part;
    } else if (end) {
      throw MergeRefused(where + " follows the end record");
    } else if (object->contains("end")) {
      end = object->at("end");
    } else if (object->contains("source") && object->contains("outcome")) {
      // stop - line.size() is where the line starts: a line of 40 bytes ending at 140 starts at
      // 100. A missing target is kept as an empty string.
      report.Records.push_back({object->at("source"),
                                object->contains("target") ? object->at("target") : std::string(),
                                object->at("outcome"), stop - line.size(), line.size()});
    } else {
      throw MergeRefused(where + " is no record of a file");
    }
  }
  if (number == 0) throw MergeRefused(path + " is empty");
  // A nullopt end also differs from "finished", so a report cut short is refused with the second
  // message.
  if (end != "finished")
    throw MergeRefused(path + " (shard " + report.Header.at("shard") + ") " +
                       (end ? "is of a run that was " + *end
                            : std::string("has no end record: its run is still going, or was "
                                          "killed")) +
                       "; run that shard again (with --update, its results are kept) and merge "
                       "its new report");
  return report;
}

std::string ShardText(const Shard& part) {
  return std::to_string(part.Index) + " of " + std::to_string(part.Count);
}

}  // namespace

MergeOutcome MergeReports(const std::string& out, const std::vector<std::string>& reports) {
  if (reports.empty())
    throw MergeRefused("--merge-reports takes the merged report's name, then the shards' reports");
  // One file however it is spelt ("./r1.jsonl" is "r1.jsonl"): its folder's key and its name.
  const auto fileKey = [](const std::string& path) {
    // Backslash counts as a separator only where the platform treats it as one. Names are
    // lowercased only where names ignore case.
    const std::size_t slash = path.find_last_of(IsPathSeparator('\\') ? "/\\" : "/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (kNamesIgnoreCase)
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The NUL between folder key and name keeps two different splits of a path from joining into
    // the same key.
    return FolderKey(slash == std::string::npos ? "." : path.substr(0, slash)) + '\0' + name;
  };
  for (const std::string& path : reports)
    if (fileKey(path) == fileKey(out))
      throw MergeRefused(out + " is among the reports to merge: name another file for the merge");
  std::vector<ShardReport> shards;
  // Every report is read whole before any is compared, so all their texts stay in memory until the
  // merge is written.
  for (const std::string& path : reports) shards.push_back(ReadReport(path));
  const ShardReport& first = shards.front();
  std::map<int, const ShardReport*> byIndex;
  for (const ShardReport& shard : shards) {
    // Each report is checked against the first; the first is checked against itself, which only
    // enters its index into byIndex.
    if (shard.Header.at("version") != first.Header.at("version"))
      throw MergeRefused(shard.Path + " was written by imbrix-batch " + shard.Header.at("version") +
                         ", " + first.Path + " by " + first.Header.at("version") +
                         ": the shards of one run are run by one version");
    if (shard.Header.at("settings") != first.Header.at("settings"))
      throw MergeRefused(shard.Path + " and " + first.Path + " are of runs with other settings: '" +
                         shard.Header.at("settings") + "' against '" + first.Header.at("settings") +
                         "'");
    if (shard.Part.Count != first.Part.Count)
      throw MergeRefused(shard.Path + " is shard " + ShardText(shard.Part) + ", " + first.Path +
                         " shard " + ShardText(first.Part) + ": one run has one number of shards");
    // The insert fails when another report already claimed this index; held points at that report.
    if (const auto [held, fresh] = byIndex.emplace(shard.Part.Index, &shard); !fresh)
      throw MergeRefused("shard " + ShardText(shard.Part) + " is in both " + held->second->Path +
                         " and " + shard.Path);
    // One run reads one source folder, however a machine spells it.
    const auto folder = [](const ShardReport& report) {
      return report.Header.contains("source_folder") ? report.Header.at("source_folder")
                                                     : std::string();
    };
    // Folders match if their text is equal or FolderKey makes them one.
    if (folder(shard) != folder(first) && FolderKey(folder(shard)) != FolderKey(folder(first)))
      throw MergeRefused(shard.Path + " is of a run over " + folder(shard) + ", " + first.Path +
                         " over " + folder(first) + ": the shards of one run read one folder");
  }
  std::vector<int> missing;
  // Shard indices run from 1 to Count.
  for (int k = 1; k <= first.Part.Count; ++k)
    if (!byIndex.contains(k)) missing.push_back(k);
  if (!missing.empty()) {
    // A few by number, the rest counted: a header that claims a million shards says so briefly.
    constexpr std::size_t kNamed = 10;
    std::string named;
    for (std::size_t i = 0; i < std::min(missing.size(), kNamed); ++i)
      named += (i == 0 ? "" : ", ") + std::to_string(missing[i]);
    if (missing.size() > kNamed)
      named += " and " + std::to_string(missing.size() - kNamed) + " more";
    throw MergeRefused((missing.size() == 1 ? "shard " : "shards ") + named + " of " +
                       std::to_string(first.Part.Count) + " " +
                       (missing.size() == 1 ? "is" : "are") + " missing");
  }
  // Each record is of its shard's share, and each result is recorded once.
  std::set<std::pair<std::string_view, std::string_view>> recorded;  // into the records
  for (const ShardReport& shard : shards)
    for (const Record& record : shard.Records) {
      // A record whose source ShardOf places in another shard is refused, even if its report is
      // otherwise sound.
      if (ShardOf(record.Source, shard.Part.Count) != shard.Part.Index)
        throw MergeRefused(shard.Path + " records " + record.Source +
                           ", which is no file of shard " + ShardText(shard.Part));
      // The string_views point into the records, which stay put because shards is not changed
      // after this. One source may have several targets; only a repeated source and target pair is
      // refused.
      if (!recorded.emplace(record.Source, record.Target).second)
        throw MergeRefused(shard.Path + " records the result " + record.Target + " of " +
                           record.Source + " twice");
    }

  std::vector<std::pair<const Record*, const std::string*>> records;  // and its report's text
  for (const ShardReport& shard : shards)
    for (const Record& record : shard.Records) records.emplace_back(&record, &shard.Text);
  // One photo's results stay together and in their order: a stable sort by source.
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return ScanOrderLess(a.first->Source, b.first->Source);
  });
  // The merged header takes a default Shard in place of any one shard's, and the first report's
  // version, settings and folders.
  ReportHeader header{
      first.Header.at("version"), first.Header.at("settings"), Shard{},
      first.Header.contains("source_folder") ? first.Header.at("source_folder") : std::string(),
      first.Header.contains("target_folder") ? first.Header.at("target_folder") : std::string()};
  std::map<std::string, int> outcomes;
  try {
    // Written as it is put together, a block at a time: the merge holds the reports it read
    // and their records' places, not a copy of them all.
    const auto file = FileStream::Create(out, Placement::ReplaceEntry);
    std::string block = RunReport::HeaderRecord(header);
    const auto flush = [&](bool last) {
      // The block is written once it reaches 1 MiB (1 << 20 bytes), and always on the last call,
      // which also flushes the end record.
      if (block.size() < (std::size_t{1} << 20) && !last) return;
      file->Write(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
      block.clear();
    };
    for (const auto& [record, text] : records) {
      // Each record line is copied byte for byte from its report, '\r' included, and followed by
      // '\n'.
      block.append(*text, record->LineAt, record->LineSize).append(1, '\n');
      ++outcomes[record->Outcome];
      flush(false);
    }
    block += RunReport::EndRecord("finished");
    flush(true);
    file->Close();
  } catch (const std::exception& failure) {
    throw MergeRefused(std::string("cannot write the merged report: ") + failure.what());
  }
  MergeOutcome outcome;
  outcome.Summary = std::to_string(shards.size()) +
                    (shards.size() == 1 ? " shard, " : " shards, ") +
                    std::to_string(records.size()) + (records.size() == 1 ? " record" : " records");
  std::string counts;
  // The map orders outcomes by word, so "up-to-date 9" comes before "written 200".
  for (const auto& [word, count] : outcomes)
    counts += (counts.empty() ? ": " : ", ") + word + " " + std::to_string(count);
  outcome.Summary += counts;
  // AnyFailed is set only when some record's outcome is the word "failed".
  outcome.AnyFailed = outcomes.contains("failed");
  return outcome;
}

}  // namespace imbrix
