#pragma once

#include <string>
#include <vector>

#include "engine/batch/FolderScan.h"
#include "engine/batch/OutputOptions.h"
#include "engine/batch/Shard.h"
#include "engine/batch/SizeRule.h"

namespace imbrix {

inline constexpr int kDefaultQuality = 90;

// The ranges the window's controls hold their values in, which the command line takes too.
struct ValueRange {
  int Min;
  int Max;
  int Clamp(int value) const { return value < Min ? Min : (value > Max ? Max : value); }
};
inline constexpr ValueRange kQualityRange{1, 100};
inline constexpr ValueRange kPercentRange{1, 999};
inline constexpr ValueRange kSizeRange{10, 9999};
inline constexpr ValueRange kDpiRange{1, 65535};  // what JFIF's density holds
inline constexpr ValueRange kJobsRange{1, 256};

// What happens to a target that exists already: a question, replaced, or kept.
enum class ReplacePolicy { Ask, Always, Never };

// One run of a batch, as one value.
struct BatchSettings {
  std::string SourceDir;
  std::string TargetDir;
  // The names to take, in this order; null: the source folder's JPEG names, scanned at the
  // start of the run. Not owned, and not changed during the run.
  const FileNameList* Files = nullptr;
  SizingSettings Sizing;
  int Quality = 0;  // 1 to 100; the settings give the default
  ReplacePolicy Replace = ReplacePolicy::Ask;
  OutputOptions Output;  // beyond the window's results; all off by default
  int Jobs = 1;          // files resized at once; the results are the same bytes for any number
  bool DryRun = false;   // every file loaded and sized as the real run would; nothing written
  // With DryRun: every result made in memory as the real run would make it, its bytes told
  // (FileResult::BytesOut, outcome Planned); still nothing written. An estimate's way.
  bool InMemory = false;
  // A target as new as its source is left as it is; an older one is replaced without asking.
  bool UpdateOnly = false;
  // Which files a scan takes beyond the window's rule: subfolders, links, patterns. A tree's
  // results go to the same paths below the target folder, which a scan never enters.
  ScanOptions Scan;
  // The share of the files (scanned or given) that this run takes; the results of every share
  // of a run are those of one run of them all.
  Shard Part;
  // The results' names, a NamePattern; empty: the source's own name.
  std::string ResultName;
  // More results of each photo beside the run's own, each from the options of one --also
  // applied over the run's (ResultsOfRun); the photo is read once for all of them.
  std::vector<std::string> Also;
};

// One result of each photo of a run: where it goes and how it is made.
struct ResultSettings {
  std::string TargetDir;
  SizingSettings Sizing;
  int Quality = 0;
  OutputOptions Output;
  std::string ResultName;  // a NamePattern; empty: the source's own name
};

}  // namespace imbrix
