#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace imbrix {

// A version resource in the Windows VS_VERSIONINFO layout: the fixed file information, then a
// StringFileInfo table (UTF-16 keys and values, each value at the next 4-byte boundary after
// its key) and a VarFileInfo translation.
std::vector<std::uint8_t> BuildVersionBlock(
    const std::array<std::uint16_t, 4>& fileVersion,
    const std::vector<std::pair<std::string, std::string>>& strings);

// The start of a file's version block as the platform's version call gives it: the first 1000
// bytes, zeros past the block's end. Finds the block anywhere in the file, so it serves our own
// executables (which carry one as data) and Windows executables alike. False without a block.
inline constexpr std::size_t kVersionBlockLength = 1000;
using VersionBlock = std::array<std::uint8_t, kVersionBlockLength>;
bool GetFileVersionInfo(const std::string& path, VersionBlock& block);

// The same search in bytes already in memory.
bool FindVersionBlock(const std::vector<std::uint8_t>& data, VersionBlock& block);

}  // namespace imbrix
