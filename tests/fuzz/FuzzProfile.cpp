// The settings file reader and writer on arbitrary file contents.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Failure.h"
#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace imbrix;
  static const std::string path = "/tmp/imbrix-fuzz-" + std::to_string(getpid()) + ".ini";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  ProfileFile profile(path);
  Settings values = ReadSettings(profile);
  values.SourceDir = "/photos/trailing\\";
  try {
    WriteSettings(profile, values);
  } catch (const Failure&) {
    std::abort();  // a writable file must take every key
  }
  if (!(ReadSettings(profile) == values)) std::abort();  // what was written reads back
  return 0;
}
