/*
 * Extracts a displayable version text from a raw version block held as bytes. Every read goes
 * through ByteAt, which returns 0 outside the block, so scans cannot run past it and text readers
 * stop at its end. ReadBlockVersion first looks for an 8-bit "FileVersion" key and then for a
 * UTF-16 one, each only at offsets 0 through kLastKeyOffset. ReadFileVersion loads a file's block
 * with GetFileVersionInfo and hands it over.
 */
#include "about/VersionText.h"

#include <cstring>

namespace imbrix {
namespace {

constexpr long kLastKeyOffset = 900;
constexpr const char* kKey = "FileVersion";

// Negative offsets, as well as offsets at or past the end, read as zero.
std::uint8_t ByteAt(const VersionBlock& block, long offset) {
  return offset >= 0 && offset < static_cast<long>(block.size())
             ? block[static_cast<std::size_t>(offset)]
             : 0;
}

// A zero-terminated 8-bit text from an offset; zeros past the block end it.
std::string ReadNarrowText(const VersionBlock& block, long start) {
  std::string text;
  for (long i = start; ByteAt(block, i) != 0; ++i) text += static_cast<char>(ByteAt(block, i));
  return text;
}

}  // namespace

std::string ReadWideText(const VersionBlock& block, long start, int n) {
  std::string text;
  for (int k = 0; k < n; ++k) {
    // Units are two bytes apart. A unit whose low byte is zero ends the text, whatever its high
    // byte holds.
    const std::uint8_t low = ByteAt(block, start + 2L * k);
    if (low == 0) break;
    text += static_cast<char>(low);
  }
  return text;
}

bool ReadBlockVersion(const VersionBlock& block, int count, std::string& number,
                      std::string& suffix) {
  number.clear();
  suffix.clear();
  const long keyLength = static_cast<long>(std::strlen(kKey));

  // Blocks whose texts are 8-bit.
  for (long p = 0; p <= kLastKeyOffset; ++p) {
    // The cheap first-byte test comes before building a string. The first match decides: if its
    // value has fewer than count dots, the function returns false without trying the UTF-16
    // layout.
    if (ByteAt(block, p) != 'F' || ReadNarrowText(block, p) != kKey) continue;
    const std::string value = ReadNarrowText(block, p + keyLength + 1);
    int dots = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '.' && ++dots == count) {
        number = value.substr(0, i);
        return true;
      }
    }
    return false;
  }

  // Blocks in the 32-bit layout: UTF-16 texts.
  for (long p = 0; p <= kLastKeyOffset; ++p) {
    if (ByteAt(block, p) != 'F' || ReadWideText(block, p, 100) != kKey) continue;
    // The key's 11 units fill bytes p to p+21, so the terminating unit is at p+22 and p+23 is its
    // high byte. The loop then skips zero padding up to the value's first nonzero byte.
    long at = p + 2 * keyLength + 1;  // the high-order byte of the key's terminating unit
    while (at < static_cast<long>(block.size()) && ByteAt(block, at) == 0) ++at;
    // At most 100 units are read, and only the first 20 characters are kept.
    const std::string version = ReadWideText(block, at, 100).substr(0, 20);
    int dots = 0;
    for (std::size_t i = 0; i + 1 < version.size(); ++i) {
      if (version[i] == '.' && ++dots == 2) {
        suffix = "   compilation " + version.substr(i + 1);
        number = version.substr(0, i);
        return true;
      }
    }
    // With fewer than two dots, the whole text becomes the number, the suffix stays empty and the
    // result is still true.
    number = version;
    return true;
  }
  return false;
}

bool ReadFileVersion(const std::string& path, int count, std::string& number, std::string& suffix) {
  number.clear();
  suffix.clear();
  // On a failed read the result is false and both outputs stay cleared.
  VersionBlock block{};
  if (!GetFileVersionInfo(path, block)) return false;
  return ReadBlockVersion(block, count, number, suffix);
}

}  // namespace imbrix
