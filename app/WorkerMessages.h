#pragma once

#include <string>

#include "engine/batch/FileHost.h"

namespace imbrix {

// A message box as the worker's owner window shows it: byte texts (file names stay as the file
// system gave them) and the platform's flags (platform/MessageBox.h).
struct WorkerMessage {
  std::string Text;
  std::string Caption;
  unsigned Flags = 0;
  friend bool operator==(const WorkerMessage&, const WorkerMessage&) = default;
};

// "Cannot open file <name>", "Cannot create target file <path>" or "Cannot process file <name>"
// with the reason below an empty line; caption "Error", OK and the warning icon.
WorkerMessage ProblemMessage(const FileProblem& problem);

// "Target file <path> exists." and "Replace ?" below an empty line; caption "File exists", Yes,
// No and Cancel with the question icon.
WorkerMessage ReplaceQuestion(const std::string& targetPath);

// The answer for the button that closed the question (IDYES, IDNO, IDCANCEL).
ReplaceChoice ReplaceChoiceOf(int button);

}  // namespace imbrix
