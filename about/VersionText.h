#pragma once

#include <string>

#include "platform/VersionBlock.h"

namespace imbrix {

// Up to n UTF-16 units from a byte offset, keeping each unit's low-order byte and stopping
// before the first zero one. Offsets past the block read as zero.
std::string ReadWideText(const VersionBlock& block, long start, int n);

// The version text of a block's "FileVersion": from an 8-bit key the value up to its count-th
// dot; from a UTF-16 key its first 20 characters, split at the second dot into the number and
// "   compilation " followed by the rest. False, with both texts empty, when none is found.
bool ReadBlockVersion(const VersionBlock& block, int count, std::string& number,
                      std::string& suffix);

// The same for the version block of a file.
bool ReadFileVersion(const std::string& path, int count, std::string& number, std::string& suffix);

}  // namespace imbrix
