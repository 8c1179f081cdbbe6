#include "engine/codecs/HeifGeometry.h"

#include <cstring>
#include <vector>

namespace imbrix {
namespace {

// The bytes of one box, after its header.
struct Box {
  char Type[4];
  const std::uint8_t* Body;
  std::size_t Size;
};

std::uint64_t Big(const std::uint8_t* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
  return value;
}

// The boxes of data, one after the other; none past the first that does not fit.
std::vector<Box> BoxesOf(const std::uint8_t* data, std::size_t size) {
  std::vector<Box> boxes;
  for (std::size_t at = 0; size - at >= 8;) {
    std::uint64_t length = Big(data + at, 4);
    std::size_t header = 8;
    if (length == 1) {
      if (size - at < 16) break;
      length = Big(data + at + 8, 8);
      header = 16;
    } else if (length == 0) {
      length = size - at;
    }
    if (length < header || length > size - at) break;
    Box box{};
    std::memcpy(box.Type, data + at + 4, 4);
    box.Body = data + at + header;
    box.Size = static_cast<std::size_t>(length) - header;
    boxes.push_back(box);
    at += static_cast<std::size_t>(length);
  }
  return boxes;
}

const Box* Find(const std::vector<Box>& boxes, const char* type) {
  for (const Box& box : boxes)
    if (std::memcmp(box.Type, type, 4) == 0) return &box;
  return nullptr;
}

// libheif's rounding of a fraction n / d (d > 0): toward zero, and to the nearer, halves up.
std::int64_t Down(std::int64_t n, std::int64_t d) {
  return n / d;
}
std::int64_t Nearest(std::int64_t n, std::int64_t d) {
  return (n + d / 2) / d;
}

// The clean aperture of clap's 32 bytes on a picture of size, clamped to it as libheif crops.
std::optional<ShownSize> Cropped(const std::uint8_t* clap, ShownSize size) {
  const std::int64_t wn = Big(clap, 4), wd = Big(clap + 4, 4), hn = Big(clap + 8, 4),
                     hd = Big(clap + 12, 4);
  const auto offset = [clap](int at) {
    return static_cast<std::int64_t>(static_cast<std::int32_t>(Big(clap + at, 4)));
  };
  const std::int64_t xn = offset(16), xd = Big(clap + 20, 4), yn = offset(24),
                     yd = Big(clap + 28, 4);
  const std::int64_t most = 0x7FFFFFFF;
  if (wd == 0 || hd == 0 || xd == 0 || yd == 0 || wn > most || wd > most || hn > most ||
      hd > most || xd > most || yd > most)
    return std::nullopt;
  // left = offset + (width - 1) / 2 - (aperture - 1) / 2, over one denominator
  const auto start = [](std::int64_t on, std::int64_t od, int side, std::int64_t an,
                        std::int64_t ad) {
    const std::int64_t d = 2 * od * ad;
    return std::pair{2 * on * ad + (side - 1) * od * ad - (an - ad) * od, d};
  };
  const auto [ln, ld] = start(xn, xd, size.Width, wn, wd);
  const auto [tn, td] = start(yn, yd, size.Height, hn, hd);
  std::int64_t left = Down(ln, ld);
  std::int64_t right = Nearest(wn - wd + left * wd, wd);
  std::int64_t top = Nearest(tn, td);
  std::int64_t bottom = Nearest(hn - hd + top * hd, hd);
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right >= size.Width) right = size.Width - 1;
  if (bottom >= size.Height) bottom = size.Height - 1;
  if (left > right || top > bottom) return std::nullopt;
  return ShownSize{static_cast<int>(right - left + 1), static_cast<int>(bottom - top + 1)};
}

// The bits of a bitstream, first bit first; what reads past the end is 0 and marks it short.
class Bits {
 public:
  Bits(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Read(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i, ++at_) {
      const bool inside = at_ / 8 < size_;
      short_ = short_ || !inside;
      value = value << 1 | (inside ? (data_[at_ / 8] >> (7 - at_ % 8)) & 1 : 0);
    }
    return value;
  }
  // AV1's uvlc().
  void SkipUvlc() {
    int zeros = 0;
    while (!short_ && Read(1) == 0 && zeros < 32) ++zeros;
    Read(zeros);
  }
  bool Short() const { return short_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool short_ = false;
};

// The coded size of an AV1 picture, from the sequence header an av1C box carries (AV1 5.5):
// what its frames are at most, which a still picture's one frame is.
std::optional<ShownSize> Av1CodedSize(const Box& av1c) {
  if (av1c.Size < 6) return std::nullopt;
  const std::uint8_t* at = av1c.Body + 4;
  const std::uint8_t* end = av1c.Body + av1c.Size;
  const int type = (at[0] >> 3) & 15;
  const bool extension = (at[0] & 4) != 0, sized = (at[0] & 2) != 0;
  at += extension ? 2 : 1;
  if (type != 1 || !sized || at >= end) return std::nullopt;  // 1: OBU_SEQUENCE_HEADER
  std::uint64_t length = 0;
  for (int i = 0; i < 8 && at < end; ++i) {
    length |= std::uint64_t{*at & 0x7Fu} << (7 * i);
    if ((*at++ & 0x80) == 0) break;
  }
  if (length > static_cast<std::uint64_t>(end - at)) return std::nullopt;
  Bits bits(at, static_cast<std::size_t>(length));
  bits.Read(4);             // seq_profile, still_picture
  if (bits.Read(1) != 0) {  // reduced_still_picture_header
    bits.Read(5);
  } else {
    bool decoderModel = false;
    int delayLength = 0;
    if (bits.Read(1) != 0) {  // timing_info_present_flag
      bits.Read(64);
      if (bits.Read(1) != 0) bits.SkipUvlc();  // equal_picture_interval
      decoderModel = bits.Read(1) != 0;
      if (decoderModel) {
        delayLength = static_cast<int>(bits.Read(5)) + 1;
        bits.Read(32 + 5 + 5);
      }
    }
    const bool displayDelay = bits.Read(1) != 0;
    for (int points = static_cast<int>(bits.Read(5)) + 1; points > 0 && !bits.Short(); --points) {
      bits.Read(12);
      if (bits.Read(5) > 7) bits.Read(1);  // seq_tier
      if (decoderModel && bits.Read(1) != 0) bits.Read(2 * delayLength + 1);
      if (displayDelay && bits.Read(1) != 0) bits.Read(4);
    }
  }
  const int widthBits = static_cast<int>(bits.Read(4)) + 1;
  const int heightBits = static_cast<int>(bits.Read(4)) + 1;
  const auto width = bits.Read(widthBits) + 1, height = bits.Read(heightBits) + 1;
  if (bits.Short()) return std::nullopt;
  return ShownSize{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

std::optional<ShownSize> HeifShownSize(const std::uint8_t* data, std::size_t size,
                                       ShownSize coded) {
  const std::vector<Box> top = BoxesOf(data, size);
  const Box* meta = Find(top, "meta");
  if (meta == nullptr || meta->Size < 4) return std::nullopt;
  const std::vector<Box> inMeta = BoxesOf(meta->Body + 4, meta->Size - 4);  // a full box
  const Box* pitm = Find(inMeta, "pitm");
  const Box* iprp = Find(inMeta, "iprp");
  if (pitm == nullptr || iprp == nullptr || pitm->Size < 6) return std::nullopt;
  const std::uint64_t primary = pitm->Body[0] == 0 ? Big(pitm->Body + 4, 2)
                                : pitm->Size >= 8  ? Big(pitm->Body + 4, 4)
                                                   : ~std::uint64_t{0};
  const std::vector<Box> properties = BoxesOf(iprp->Body, iprp->Size);
  const Box* ipco = Find(properties, "ipco");
  if (ipco == nullptr) return std::nullopt;
  const std::vector<Box> listed = BoxesOf(ipco->Body, ipco->Size);

  // ipma: each item's properties, by their place in ipco counted from 1, in their order.
  ShownSize shown = coded;
  bool found = false, sized = false, turnedFirst = false;
  std::optional<ShownSize> av1;
  for (const Box& box : properties) {
    if (std::memcmp(box.Type, "ipma", 4) != 0 || box.Size < 8) continue;
    const int version = box.Body[0];
    const bool wide = (box.Body[3] & 1) != 0;
    const std::uint8_t* at = box.Body + 8;
    const std::uint8_t* end = box.Body + box.Size;
    for (std::uint64_t entries = Big(box.Body + 4, 4); entries > 0; --entries) {
      const int idBytes = version < 1 ? 2 : 4;
      if (end - at < idBytes + 1) return std::nullopt;
      const std::uint64_t item = Big(at, idBytes);
      const int count = at[idBytes];
      at += idBytes + 1;
      const int each = wide ? 2 : 1;
      if (end - at < count * each) return std::nullopt;
      for (int i = 0; i < count; ++i, at += each) {
        if (item != primary) continue;
        const std::uint64_t index = Big(at, each) & (wide ? 0x7FFF : 0x7F);
        if (index == 0 || index > listed.size()) continue;
        const Box& property = listed[static_cast<std::size_t>(index - 1)];
        const bool turn = std::memcmp(property.Type, "irot", 4) == 0 && property.Size >= 1;
        const bool crop = std::memcmp(property.Type, "clap", 4) == 0 && property.Size >= 32;
        turnedFirst = turnedFirst || ((turn || crop) && !sized);
        sized = sized || std::memcmp(property.Type, "ispe", 4) == 0;
        if (std::memcmp(property.Type, "av1C", 4) == 0) av1 = Av1CodedSize(property);
        if (turn && (property.Body[0] & 1) != 0) std::swap(shown.Width, shown.Height);
        if (crop) {
          const std::optional<ShownSize> cropped = Cropped(property.Body, shown);
          if (!cropped) return std::nullopt;
          shown = *cropped;
        }
      }
      found = found || item == primary;
    }
  }
  if (!found) return std::nullopt;
  // Turns listed after the size act on it, as libheif says too. Listed before it, the size is
  // the coded picture's (as the standard has it) or already the turned one's (as libheif 1.15
  // writes it): the coded picture's own size, where its bitstream tells it, decides.
  if (turnedFirst && av1 != coded) return std::nullopt;
  return shown;
}

}  // namespace imbrix
