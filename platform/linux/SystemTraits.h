#pragma once

// What the rest of the program needs to know of this system at compile time. The build puts
// this folder on the include path of everything above the platform layer.

namespace imbrix {

// The separator between a folder and a name.
inline constexpr char kPathSeparator = '/';
// True for every character that separates folder levels.
constexpr bool IsPathSeparator(char c) {
  return c == '/';
}
// What a program's file name ends with.
inline constexpr const char* kProgramSuffix = "";
// An open file: a file descriptor.
using NativeFile = int;

}  // namespace imbrix
