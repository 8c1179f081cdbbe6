#pragma once

#include <optional>
#include <string>

#include "engine/batch/BatchSettings.h"

namespace imbrix {

// The settings line that in-place journals of version 1 began with, so that a run an earlier
// Imbrix left unfinished is resumed by this one instead of resizing its photos again; none
// where settings hold an option version 1 did not know, whose journal cannot be this run's.
std::optional<std::string> VersionOneSettings(const BatchSettings& settings);

}  // namespace imbrix
