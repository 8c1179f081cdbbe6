#pragma once

// Windows only: the program speaks UTF-8, the system's file calls take UTF-16.
#include <string>
#include <string_view>

namespace imbrix {

// text as UTF-16, unchanged otherwise.
std::wstring Wide(std::string_view text);
// UTF-16 text as UTF-8.
std::string Narrow(std::wstring_view text);
// path as an absolute UTF-16 path: some calls (ReplaceFileW) refuse relative ones.
std::wstring WidePath(const std::string& path);
// The errno value that says the same as a system error code, so that texts and callers stay
// the same on every platform.
int ErrnoOf(unsigned long systemError);

}  // namespace imbrix
