// Writes a C++ source holding the executable's version block as data.
// Usage: make-version-resource OUTPUT.cpp MAJOR MINOR PATCH BUILD PRODUCT NOTICE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/VersionBlock.h"

// Exactly seven arguments are required. Any other count exits with 2; an output file that cannot
// be opened, or a failed close, exits with 1.
int main(int argc, char** argv) {
  if (argc != 8) return 2;
  // atoi gives 0 for non-numeric text, and the cast keeps only the low 16 bits, so a part given as
  // 70000 is stored as 4464.
  const std::array<std::uint16_t, 4> version = {static_cast<std::uint16_t>(std::atoi(argv[2])),
                                                static_cast<std::uint16_t>(std::atoi(argv[3])),
                                                static_cast<std::uint16_t>(std::atoi(argv[4])),
                                                static_cast<std::uint16_t>(std::atoi(argv[5]))};
  // The text keeps the arguments as typed, so "01" stays "01" here while the numeric part is 1.
  const std::string text = std::string(argv[2]) + "." + argv[3] + "." + argv[4] + "." + argv[5];
  // PRODUCT fills both the description and the product name, and NOTICE is stored under
  // CompanyName.
  const auto block = imbrix::BuildVersionBlock(version, {{"CompanyName", argv[7]},
                                                         {"FileDescription", argv[6]},
                                                         {"FileVersion", text},
                                                         {"ProductName", argv[6]},
                                                         {"ProductVersion", text}});
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  // The used attribute makes the compiler keep the array even when no code refers to it.
  std::fprintf(out,
               "// Generated at build time: the version block that the About box reads back.\n"
               "extern \"C\" __attribute__((used)) const unsigned char imbrix_version_resource[] "
               "= {");
  for (std::size_t i = 0; i < block.size(); ++i)
    std::fprintf(out, "%s%u", i % 16 == 0 ? "\n  " : " ", block[i]), std::fputc(',', out);
  std::fprintf(out, "\n};\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
