#pragma once

namespace imbrix {

// Set when the program is built (CMake cache variables of the same names).
inline constexpr const char* HomePageAddress = IMBRIX_HOME_PAGE_ADDRESS;
inline constexpr const char* UpdatePageAddress = IMBRIX_UPDATE_PAGE_ADDRESS;
inline constexpr const char* NoticeText = IMBRIX_NOTICE_TEXT;
inline constexpr const char* ContactText = IMBRIX_CONTACT_TEXT;

}  // namespace imbrix
