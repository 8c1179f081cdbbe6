#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace imbrix {

// A size in bytes as users type it, the way dd, sort and du read it: "500K", "2M", "1.5GiB",
// "800kB". K, M, G and T alone or followed by "iB" count in 1024s; followed by "B" alone
// they count in 1000s. Letters in either case; a decimal point or comma. Nothing for text that
// is not a size.
std::optional<std::uint64_t> ParseByteSize(std::string_view text);

// bytes for people, in 1000s with one decimal: "950 bytes", "1.5 MB".
std::string ShortByteSize(std::uint64_t bytes);

}  // namespace imbrix
