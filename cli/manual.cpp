// imbrix-manual SOURCE PAGE: imbrix-batch's manual page from its source, the headings of its
// options from the table of options (ManualPage); run by the build.
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/CommandLine.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: imbrix-manual SOURCE PAGE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  try {
    const std::string page = imbrix::ManualPage(source.str());
    std::ofstream out(argv[2], std::ios::binary);
    out << page;
    if (!in || !out) throw std::runtime_error("cannot read or write the manual page");
  } catch (const std::exception& error) {
    std::cerr << "imbrix-manual: " << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
