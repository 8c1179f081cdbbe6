/*
 * Turns the result of each file into a report record, either JSON Lines or CSV depending on the
 * report's file name, and appends it to the report. A JSON report gets a header record from Begin,
 * one line per file from Add, and an end record from End. A CSV report gets its column row when it
 * is opened and rows from Add, with no header or end record. HeaderRecord and EndRecord are public
 * so a merge of reports can write the same lines. After the first I/O failure Write drops all
 * further text and keeps the failure's message.
 */
#include "cli/RunReport.h"

#include <cstdio>

namespace imbrix {
namespace {

// The suffix is compared case-insensitively, so "run.CSV" is a CSV report.
bool EndsWithCsv(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return end == ".csv";
}

// The length of the UTF-8 sequence at text[i], or 0 where the bytes are none.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // Lead bytes 0x80..0xC1 and 0xF5..0xFF start no sequence, so overlong two-byte forms are refused
  // by their lead.
  std::size_t length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead < 0xE0 ? 2
                       : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                                                     : 0;
  // The sequence must fit in the text, and each continuation byte must be 10xxxxxx.
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  if (length == 3 &&
      ((lead == 0xE0 && byte(i + 1) < 0xA0) || (lead == 0xED && byte(i + 1) >= 0xA0)))
    return 0;  // overlong, or a surrogate
  // F0 with a second byte below 0x90 is overlong, and F4 with 0x90 or more lies above U+10FFFF.
  if (length == 4 &&
      ((lead == 0xF0 && byte(i + 1) < 0x90) || (lead == 0xF4 && byte(i + 1) >= 0x90)))
    return 0;
  return length;
}

}  // namespace

// JSON holds UTF-8 only: a byte of a name that is not UTF-8 (Linux names are bytes) becomes
// U+FFFD.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
    // Only the bad byte is replaced; the next byte is tried again as the start of a sequence.
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

namespace {

// A CSV field as RFC 4180 quotes it.
std::string CsvField(const std::string& text) {
  // A field is quoted only if it holds a comma, quote, CR or LF; a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Milliseconds(double ms) {
  char text[32];
  // One decimal place: 12.345 becomes "12.3".
  std::snprintf(text, sizeof text, "%.1f", ms);
  return text;
}

// What a record says of a file, in the records' order of fields; empty where it is not known.
std::vector<std::pair<const char*, std::string>> Fields(const FileResult& result) {
  // Zero or negative values count as unknown and are written as null in JSON and as an empty field
  // in CSV. The order must match kCsvHeader's columns from source_width to encodes.
  const auto known = [](auto value) { return value > 0 ? std::to_string(value) : std::string(); };
  const FileSizes& sizes = result.Sizes;
  return {
      {"source_width", known(sizes.SourceWidth)}, {"source_height", known(sizes.SourceHeight)},
      {"width", known(sizes.TargetWidth)},        {"height", known(sizes.TargetHeight)},
      {"bytes_in", known(result.BytesIn)},        {"bytes_out", known(result.BytesOut)},
      {"quality", known(result.Quality)},         {"encodes", known(result.Encodes)},
  };
}

}  // namespace

// Thirteen columns in the order CsvRecord writes them, ending in CRLF as RFC 4180 rows do.
const char* const RunReport::kCsvHeader =
    "source,target,source_width,source_height,width,height,bytes_in,bytes_out,quality,encodes,"
    "outcome,reason,ms\r\n";

namespace {

const char* Outcome(const FileResult& result) {
  // A file that was written by copying it is reported as "copied" rather than "written".
  return result.Copied && result.Outcome == FileOutcome::Written ? "copied"
                                                                 : OutcomeWord(result.Outcome);
}

}  // namespace

const char* OutcomeWord(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::Written:
      return "written";
    case FileOutcome::Declined:
      return "declined";
    case FileOutcome::NotTaken:
      return "not-jpeg";
    case FileOutcome::Failed:
      return "failed";
    case FileOutcome::Cancelled:
      return "cancelled";
    case FileOutcome::Planned:
      return "planned";
    case FileOutcome::AlreadyDone:
      return "done-earlier";
    case FileOutcome::UpToDate:
      return "up-to-date";
  }
  // Reached only for a value outside the enumerators.
  return "failed";
}

std::string RunReport::JsonRecord(const std::string& source, const FileResult& result) {
  std::string line =
      "{\"source\":" + JsonString(source) + ",\"target\":" + JsonString(result.TargetPath);
  for (const auto& [name, value] : Fields(result))
    line.append(",\"").append(name).append("\":").append(value.empty() ? "null" : value);
  // The outcome is not escaped because it is always one of the fixed words. The closing '\n' keeps
  // one record per line, which a merge needs to read the report line by line.
  return line + ",\"outcome\":\"" + Outcome(result) + "\",\"reason\":" + JsonString(result.Reason) +
         ",\"ms\":" + Milliseconds(result.Milliseconds) + "}\n";
}

std::string RunReport::CsvRecord(const std::string& source, const FileResult& result) {
  std::string line = CsvField(source) + "," + CsvField(result.TargetPath);
  for (const auto& field : Fields(result)) line += "," + field.second;
  return line + "," + Outcome(result) + "," + CsvField(result.Reason) + "," +
         Milliseconds(result.Milliseconds) + "\r\n";
}

RunReport::RunReport(const std::string& path)
    : file_(FileStream::OpenAppend(path, true, false)), csv_(EndsWithCsv(path)) {
  if (csv_) Write(kCsvHeader);
}

std::string RunReport::HeaderRecord(const ReportHeader& header) {
  // The shard is written as the string "K/N". Whatever reads the report back takes the "report"
  // member to tell these reports from other files.
  return "{\"report\":\"imbrix-batch\",\"version\":" + JsonString(header.Version) +
         ",\"shard\":\"" + std::to_string(header.Part.Index) + "/" +
         std::to_string(header.Part.Count) + "\",\"settings\":" + JsonString(header.Settings) +
         ",\"source_folder\":" + JsonString(header.SourceDir) +
         ",\"target_folder\":" + JsonString(header.TargetDir) + "}\n";
}

std::string RunReport::EndRecord(const char* how) {
  return std::string("{\"end\":\"") + how + "\"}\n";
}

void RunReport::Begin(const ReportHeader& header) {
  if (!csv_) Write(HeaderRecord(header));
}

void RunReport::End(const BatchSummary& summary) {
  // Stopped outranks Cancelled; a merge takes only a report that ends in "finished".
  if (!csv_)
    Write(EndRecord(summary.Stopped ? "stopped" : summary.Cancelled ? "cancelled" : "finished"));
}

void RunReport::Add(const std::string& source, const FileResult& result) {
  Write(csv_ ? CsvRecord(source, result) : JsonRecord(source, result));
}

void RunReport::Write(const std::string& text) {
  // Once a write has failed, nothing more is written, so the report keeps its last whole line and
  // failure_ its first error.
  if (!failure_.empty()) return;
  try {
    file_->Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  } catch (const IoFailure& failure) {
    failure_ = failure.what();
  }
}

}  // namespace imbrix
