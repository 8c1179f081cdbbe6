#pragma once

// What the rest of the program needs to know of this system at compile time. The build puts
// this folder on the include path of everything above the platform layer.

namespace imbrix {

// The separator between a folder and a name.
inline constexpr char kPathSeparator = '\\';
// True for every character that separates folder levels: '/' works too.
constexpr bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}
// Whether the file system takes names that differ in the case of their letters for one.
inline constexpr bool kNamesIgnoreCase = true;
// What a program's file name ends with.
inline constexpr const char* kProgramSuffix = ".exe";
// An open file: a HANDLE.
using NativeFile = void*;

}  // namespace imbrix
