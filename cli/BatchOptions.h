#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/SizeRule.h"
#include "settings/Settings.h"

namespace imbrix {

enum class ReplaceMode { Ask, Always, Never };

struct BatchOptions {
  std::string SourceDir;
  std::string TargetDir;
  SizingSettings Sizing;  // the size rule's defaults: 1 MPix
  int Quality = kDefaultQuality;
  ReplaceMode Replace = ReplaceMode::Ask;
  bool DryRun = false;
  bool Quiet = false;
  int Jobs = 1;
  bool Help = false;
  bool Version = false;
};

// A command line that cannot be run; the text says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the options (without the program name). --settings FILE is applied first, whatever its
// place; every other option overrides it. defaultJobs is the number of cores.
BatchOptions ParseBatchOptions(const std::vector<std::string>& args, int defaultJobs);

extern const char* const kBatchUsage;

}  // namespace imbrix
