#include "cli/TextInput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/Buffer.h"
#include "platform/FileStream.h"

namespace imbrix {
namespace {

std::string ReadStream(std::FILE* stream, const std::string& what, std::size_t limit) {
  std::string text;
  char block[65536];
  while (const std::size_t got = std::fread(block, 1, sizeof block, stream)) {
    text.append(block, got);
    if (text.size() > limit)
      throw std::runtime_error(what + " is over " + std::to_string(limit >> 20) + " MiB");
  }
  if (std::ferror(stream) != 0)
    throw std::runtime_error("cannot read " + what + ": " + std::strerror(errno));
  return text;
}

}  // namespace

std::string ReadInputText(const std::string& path, std::size_t limit) {
  if (path == "-") return ReadStream(stdin, "standard input", limit);
  try {  // a file, by the system's own names (UTF-16 on Windows)
    const Buffer data = FileStream::OpenRead(path)->ReadAll(limit);
    return std::string(reinterpret_cast<const char*>(data.Data()), data.Size());
  } catch (const IoFailure& failure) {
    // What is no regular file (a pipe, a shell's process substitution) is read as a stream;
    // what cannot be opened at all says why.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(path.c_str(), "rb"),
                                                                 &std::fclose);
    if (!stream) throw std::runtime_error("cannot read " + path + ": " + failure.Reason());
    return ReadStream(stream.get(), path, limit);
  }
}

}  // namespace imbrix
