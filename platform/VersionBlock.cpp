/*
 * Builds a version resource as bytes and finds one inside a file's bytes. BuildVersionBlock drives
 * Writer: Begin opens each node with a zero length word, and End patches that word with the node's
 * byte count, so an inner node must be ended before its parent. FindVersionBlock looks for the
 * UTF-16 root key and checks the header words and fixed-info signature around it. It then copies
 * the block into a zeroed fixed-size array.
 */
#include "platform/VersionBlock.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace imbrix {
namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoLength = 52;

// Appends little-endian words, whatever the host's byte order.
class Writer {
 public:
  std::vector<std::uint8_t> bytes;

  void Word(std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void Dword(std::uint32_t value) {
    Word(static_cast<std::uint16_t>(value & 0xFFFF));
    Word(static_cast<std::uint16_t>(value >> 16));
  }
  void Text(const std::string& text) {  // UTF-16, zero-terminated; our texts are ASCII
    for (const char c : text) Word(static_cast<std::uint8_t>(c));
    Word(0);
  }
  // Pads to a multiple of 4 of the whole buffer. Since the root starts at 0, this is also
  // alignment within the block.
  void Align() {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  }
  // Starts a node (wLength patched by End), writes its key and aligns.
  std::size_t Begin(std::uint16_t valueLength, std::uint16_t type, const std::string& key) {
    Align();
    const std::size_t start = bytes.size();
    Word(0);
    Word(valueLength);
    Word(type);
    Text(key);
    Align();
    return start;
  }
  // The length runs from the node's first byte to the current end, so children and the padding
  // written before End are counted. Padding added later by a sibling's Begin is not.
  void End(std::size_t start) {
    const std::size_t length = bytes.size() - start;
    bytes[start] = static_cast<std::uint8_t>(length & 0xFF);
    bytes[start + 1] = static_cast<std::uint8_t>(length >> 8);
  }
};

// "VS_VERSION_INFO" in UTF-16, made at run time so this code's own constants never match.
std::vector<std::uint8_t> RootKey() {
  std::string key = "VS_VERSION_INFX";
  key.back() = 'O';
  // Each ASCII character becomes its byte followed by a zero byte, and a two-byte terminator
  // follows: the 15 characters give 32 bytes.
  std::vector<std::uint8_t> pattern;
  for (const char c : key) pattern.insert(pattern.end(), {static_cast<std::uint8_t>(c), 0});
  pattern.insert(pattern.end(), {0, 0});
  return pattern;
}

std::uint16_t WordAt(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

std::vector<std::uint8_t> BuildVersionBlock(
    const std::array<std::uint16_t, 4>& version,
    const std::vector<std::pair<std::string, std::string>>& strings) {
  Writer w;
  const std::size_t root = w.Begin(kFixedInfoLength, 0, "VS_VERSION_INFO");
  // Example: version {1, 2, 3, 4} gives ms 0x00010002 and ls 0x00030004, and each pair is written
  // twice below.
  const std::uint32_t ms = std::uint32_t{version[0]} << 16 | version[1];
  const std::uint32_t ls = std::uint32_t{version[2]} << 16 | version[3];
  // Thirteen doublewords make 52 bytes, the value length given to Begin above.
  for (const std::uint32_t value :
       {kFixedInfoSignature, 0x00010000u, ms, ls, ms, ls, 0x3Fu, 0u, 0x40004u, 1u, 0u, 0u, 0u})
    w.Dword(value);
  const std::size_t fileInfo = w.Begin(0, 1, "StringFileInfo");
  const std::size_t table = w.Begin(0, 1, "040904B0");
  for (const auto& [key, value] : strings) {
    // The value length counts 16-bit characters including the terminator: "abc" gives 4.
    const std::size_t entry = w.Begin(static_cast<std::uint16_t>(value.size() + 1), 1, key);
    w.Text(value);
    w.End(entry);
  }
  w.End(table);
  w.End(fileInfo);
  const std::size_t varInfo = w.Begin(0, 1, "VarFileInfo");
  const std::size_t translation = w.Begin(4, 0, "Translation");
  w.Dword(0x04B00409);
  w.End(translation);
  w.End(varInfo);
  w.End(root);
  return w.bytes;
}

bool FindVersionBlock(const std::vector<std::uint8_t>& data, VersionBlock& block) {
  const std::vector<std::uint8_t> key = RootKey();
  auto at = data.begin();
  while ((at = std::search(at, data.end(), key.begin(), key.end())) != data.end()) {
    const std::size_t keyOffset = static_cast<std::size_t>(at - data.begin());
    // Moving one byte on means a rejected candidate makes the next search start past this match.
    ++at;
    // The key follows wLength, wValueLength and wType; the fixed info follows the aligned key.
    if (keyOffset < 6) continue;
    const std::size_t start = keyOffset - 6;
    // With the 32-byte key, (6 + 32 + 3) / 4 * 4 = 40. The fixed info therefore starts 40 bytes
    // after the node's start, counted from that start and not from the file's beginning.
    const std::size_t fixed = start + (6 + key.size() + 3) / 4 * 4;  // aligned within the block
    if (fixed + 4 > data.size()) continue;
    const std::uint8_t* p = data.data() + start;
    std::uint32_t signature = 0;
    std::memcpy(&signature, data.data() + fixed, 4);
    // A real root has value length 52 and type 0, and its fixed info opens with the signature. Any
    // other match of the key is passed over.
    if (WordAt(p + 2) != kFixedInfoLength || WordAt(p + 4) != 0 || signature != kFixedInfoSignature)
      continue;
    // The copy is bounded by the block's own length, the array and the bytes left in data.
    // Zero-filling first leaves zeros past that.
    const std::size_t length =
        std::min<std::size_t>({WordAt(p), kVersionBlockLength, data.size() - start});
    block.fill(0);
    std::memcpy(block.data(), p, length);
    return true;
  }
  return false;
}

bool GetFileVersionInfo(const std::string& path, VersionBlock& block) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable file gives false, just as a file without a block does.
  if (!in) return false;
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  return FindVersionBlock(data, block);
}

}  // namespace imbrix
