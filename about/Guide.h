#pragma once

#include <string>

namespace imbrix {

// The user guide that ships with the program: guide.html beside the executable (a build, the
// Windows zip) or in the installed documentation; empty where there is none.
std::string GuidePath(const std::string& executablePath);

// What the About box's web link and the update buttons open: the addresses the program was
// built with, or, while the project has no home page, the guide (its versions section for
// updates).
std::string HomeAddress();
std::string UpdateAddress();
// The link's caption in the About box.
std::string HomeCaption();

}  // namespace imbrix
