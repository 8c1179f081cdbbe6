#pragma once

namespace imbrix {

// Buttons, icons and answers of a modal message box, with the platform's values.
enum MessageBoxFlags : unsigned {
  MB_OK = 0x00,
  MB_YESNOCANCEL = 0x03,
  MB_YESNO = 0x04,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
};

enum MessageBoxAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

}  // namespace imbrix
