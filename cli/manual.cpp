// imbrix-manual SOURCE PAGE: imbrix-batch's manual page from its source, the headings of its
// options from the table of options (ManualPage); imbrix-manual --marks SOURCE FILE: a file
// with the format table's lists filled in (FilledMarks: the desktop entries). Run by the build.
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/CommandLine.h"

int main(int argc, char** argv) {
  const bool marks = argc == 4 && std::string(argv[1]) == "--marks";
  if (argc != 3 && !marks) {
    std::cerr << "usage: imbrix-manual [--marks] SOURCE PAGE\n";
    return 2;
  }
  if (marks) ++argv;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  try {
    const std::string page =
        marks ? imbrix::FilledMarks(source.str()) : imbrix::ManualPage(source.str());
    std::ofstream out(argv[2], std::ios::binary);
    out << page;
    if (!in || !out) throw std::runtime_error("cannot read or write the manual page");
  } catch (const std::exception& error) {
    std::cerr << "imbrix-manual: " << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
