/*
 * Helpers shared by the stream tests: turning text into bytes, listing a folder's entry names
 * sorted so comparisons do not depend on directory order, and writing text to a stream and closing
 * it in one call.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileStream.h"

namespace imbrix::test {

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

inline std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline void WriteAndClose(FileStream& stream, const std::string& text) {
  stream.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  stream.Close();
}

}  // namespace imbrix::test
