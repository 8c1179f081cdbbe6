// imbrix-batch's command line from arbitrary bytes: arguments separated by NUL bytes. Oracle:
// every line is either taken or refused with a usage error; nothing else escapes.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  try {
    imbrix::ParseCommandLine(args, 2);
  } catch (const imbrix::UsageError&) {
  }
  return 0;
}
