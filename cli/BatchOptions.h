#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ImagePipeline.h"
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
  OutputOptions Output;  // beyond the window's results; all off by default
  bool InPlace = false;  // the target folder may be the source folder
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

// Reads the options (without the program name): "--name value" or "--name=value", short
// options (-j N, -jN, -q, -n, -h, -V, and flags combined as -qn). --settings FILE is applied
// first, whatever its place; every other option overrides it. defaultJobs is the number of
// cores. A run whose target folder is its source folder needs --in-place.
BatchOptions ParseBatchOptions(const std::vector<std::string>& args, int defaultJobs);

extern const char* const kBatchUsage;

// The settings file of the window installed beside this program.
std::string WindowSettingsFile();

}  // namespace imbrix
