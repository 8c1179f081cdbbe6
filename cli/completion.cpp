// Writes imbrix-batch's bash completion, made from its table of options, to standard output.
#include <cstdio>

#include "cli/CommandLine.h"

int main() {
  std::fputs(imbrix::BashCompletion().c_str(), stdout);
  return 0;
}
