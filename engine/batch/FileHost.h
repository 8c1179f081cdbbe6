#pragma once

#include <cstdint>
#include <string>

#include "engine/batch/SizeRule.h"
#include "platform/Buffer.h"

namespace imbrix {

// What went wrong with one file. The front ends choose the words.
enum class FileProblemKind {
  CannotOpen,     // the source could not be opened
  CannotCreate,   // the target could not be created or put in place
  CannotProcess,  // decoding, a size or memory limit, encoding or writing failed
};

struct FileProblem {
  FileProblemKind Kind = FileProblemKind::CannotProcess;
  std::string Name;        // the file's bare name
  std::string TargetPath;  // where the result goes
  std::string Reason;      // the system's or the codec's explanation; may be empty
};

// The answers at a replace question: for this file, or for every file still to come. The batch
// keeps an answer for all; a file is given Yes, No or Cancel.
enum class ReplaceChoice { Yes, No, YesToAll, NoToAll, Cancel };

// A file's size as displayed and the size of its result.
struct FileSizes {
  std::int32_t SourceWidth = 0;
  std::int32_t SourceHeight = 0;
  std::int32_t TargetWidth = 0;
  std::int32_t TargetHeight = 0;
  friend bool operator==(const FileSizes&, const FileSizes&) = default;
};

// What a result's name may take from its photo, once the photo is read and sized; a name
// reads of it only what its fields need.
struct PhotoFacts {
  FileSizes Sizes;
  const ByteVector* Exif = nullptr;  // the source's EXIF segment, where it has one
  std::int64_t Modified = 0;         // the source file's time, seconds since 1970
};

// "4000 x 3000  ->  1155 x 866": a file's sizes as the window and imbrix-batch show them.
inline std::string SizesText(const FileSizes& sizes) {
  return std::to_string(sizes.SourceWidth) + " x " + std::to_string(sizes.SourceHeight) + "  ->  " +
         std::to_string(sizes.TargetWidth) + " x " + std::to_string(sizes.TargetHeight);
}

// What one file of a batch needs of the run around it: the sizing settings, the user (problems
// and the replace question) and a place to wait while another file's question is open.
class FileHost {
 public:
  virtual ~FileHost() = default;
  virtual SizingSettings Sizing() = 0;
  // The file is loaded and sized.
  virtual void Sized(const FileSizes& sizes) = 0;
  // Where the result of the photo goes, given where it would go by its name alone; up to
  // date where only older targets are written and this one is not. Throws where the result
  // can have no path (another file of the run has it already); the file then fails.
  struct Target {
    std::string Path;
    bool UpToDate = false;
  };
  virtual Target TargetFor(const std::string& path, const PhotoFacts& /*photo*/) { return {path}; }
  // Told once the file's objects are released; the run goes on with the next file.
  virtual void Report(const FileProblem& problem) = 0;
  // The target exists and is not replaced automatically.
  virtual ReplaceChoice AskReplace(const std::string& targetPath) = 0;
  // Asked before a target is written: a run that another file cancelled writes nothing more.
  virtual bool RunCancelled() { return false; }
  // Called between the codec steps.
  virtual void BetweenSteps() {}
  // The result is complete and about to take the target's place; a failure here fails the
  // file and leaves the target as it was.
  virtual void BeforePlacing(const std::uint8_t* /*data*/, std::size_t /*size*/) {}
};

}  // namespace imbrix
