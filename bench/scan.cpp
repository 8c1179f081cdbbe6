// Times the folder scan over a folder of many names. Usage: imbrix-scan-bench FOLDER
#include <chrono>
#include <cstdio>

#include "engine/batch/FolderScan.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  imbrix::FileNameList files;
  const auto start = std::chrono::steady_clock::now();
  imbrix::ScanSourceFolder(argv[1], files);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("scan %zu names %.4f s\n", files.size(), seconds);
  return 0;
}
