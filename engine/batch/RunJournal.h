#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/FileStream.h"

namespace imbrix {

// What a run that replaces its own sources has written, kept in a hidden file of the folder
// (".imbrix-journal") so that the same run started again after a crash, a kill or a stop skips
// the photos it already resized instead of resizing them twice.
//
// Each result is recorded, durably, before it takes its source's place: its name, size and
// checksum. A file counts as finished only when it still holds exactly that result, so a
// record whose result never took its place (a crash in between) finishes nothing. A journal
// of other settings is set aside and the run starts afresh.
class RunJournal {
 public:
  // The journal of folder for a run whose settings read as settings; a journal of version 1
  // is this run's where its settings read as versionOne.
  RunJournal(const std::string& folder, const std::string& settings,
             const std::optional<std::string>& versionOne = std::nullopt);

  enum class Earlier { None, Resumed, SetAside };
  // What was found of an earlier run that did not end.
  Earlier Found() const { return found_; }

  // True when the file at path is the result this journal recorded for name.
  bool Finished(const std::string& name, const std::string& path) const;
  // True when the file name at path holds a result this journal recorded for another photo: a
  // result made beside its source under another name ("IMG_1.png" gave "IMG_1.jpg"), no photo
  // of the run.
  bool ResultOfAnother(const std::string& name, const std::string& path) const;
  // Records the result that is about to replace name; fails when it cannot be made durable.
  void Record(const std::string& name, const std::uint8_t* data, std::size_t size);
  // The run ended with every file done: nothing to resume.
  void Remove();

  static constexpr const char* kFileName = ".imbrix-journal";

 private:
  struct Entry {
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
  };
  std::string path_;
  Earlier found_ = Earlier::None;
  std::map<std::string, Entry> finished_;
  std::mutex mutex_;
  std::unique_ptr<FileStream> file_;
};

// FNV-1a, 64 bits: what tells a recorded result from the photo it replaced.
std::uint64_t Checksum(const std::uint8_t* data, std::size_t size);

}  // namespace imbrix
