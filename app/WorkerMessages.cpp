/*
 * Builds the worker's message boxes as text, caption and platform flags, and maps the button that
 * closed a replace question to a ReplaceChoice.
 */
#include "app/WorkerMessages.h"

#include "platform/MessageBox.h"

namespace imbrix {

WorkerMessage ProblemMessage(const FileProblem& problem) {
  std::string text;
  switch (problem.Kind) {
    case FileProblemKind::CannotOpen:
      text = "Cannot open file " + problem.Name;
      break;
    case FileProblemKind::CannotCreate:
      text = "Cannot create target file " + problem.TargetPath;
      break;
    case FileProblemKind::CannotProcess:
      // Two CR-LF pairs leave an empty line between the file name and the reason.
      text = "Cannot process file " + problem.Name + "\r\n\r\n" + problem.Reason;
      break;
  }
  return {text, "Error", MB_OK | MB_ICONWARNING};
}

WorkerMessage ReplaceQuestion(const std::string& targetPath) {
  return {"Target file " + targetPath + " exists.\r\n\r\nReplace ?", "File exists",
          MB_YESNOCANCEL | MB_ICONQUESTION};
}

ReplaceChoice ReplaceChoiceOf(int button) {
  switch (button) {
    case IDYES:
      return ReplaceChoice::Yes;
    case IDNO:
      return ReplaceChoice::No;
    // Any button value other than Yes or No counts as Cancel.
    default:
      return ReplaceChoice::Cancel;
  }
}

}  // namespace imbrix
