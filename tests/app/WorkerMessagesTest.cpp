/*
 * Builds the text, caption and flags of the worker's problem boxes and replace question, and turns
 * the question's button ids into ReplaceChoice values. MakeMessageBox then turns those flags into
 * a QMessageBox, and AnswerOf maps its buttons back to the same ids.
 */
#include <gtest/gtest.h>

#include <QMessageBox>

#include "app/WorkerMessages.h"
#include "platform/MessageBox.h"
#include "widgets/Desktop.h"

namespace imbrix {
namespace {

// Open names only the file and create the full target path; process and the question put a CRLF
// blank line before their second part.
TEST(WorkerMessages, EachProblemAndTheQuestionAsTheWindowShowsThem) {
  const std::string path = "/photos/small/IMG 1.jpg";
  const struct {
    const char* guards;
    WorkerMessage shown;
    WorkerMessage expected;
  } cases[] = {
      {"open names the bare file",
       ProblemMessage({FileProblemKind::CannotOpen, "IMG 1.jpg", path, "Permission denied"}),
       {"Cannot open file IMG 1.jpg", "Error", MB_OK | MB_ICONWARNING}},
      {"create names the full target path",
       ProblemMessage({FileProblemKind::CannotCreate, "IMG 1.jpg", path, "Read-only file system"}),
       {"Cannot create target file " + path, "Error", MB_OK | MB_ICONWARNING}},
      {"process gives the reason below an empty line",
       ProblemMessage({FileProblemKind::CannotProcess, "IMG 1.jpg", path, "Bogus marker length"}),
       {"Cannot process file IMG 1.jpg\r\n\r\nBogus marker length", "Error",
        MB_OK | MB_ICONWARNING}},
      {"replace question",
       ReplaceQuestion(path),
       {"Target file " + path + " exists.\r\n\r\nReplace ?", "File exists",
        MB_YESNOCANCEL | MB_ICONQUESTION}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.shown.Text, c.expected.Text) << c.guards;
    EXPECT_EQ(c.shown.Caption, c.expected.Caption) << c.guards;
    EXPECT_EQ(c.shown.Flags, c.expected.Flags) << c.guards;
  }
}

TEST(WorkerMessages, AnswersOfTheReplaceQuestion) {
  EXPECT_EQ(ReplaceChoiceOf(IDYES), ReplaceChoice::Yes);
  EXPECT_EQ(ReplaceChoiceOf(IDNO), ReplaceChoice::No);
  EXPECT_EQ(ReplaceChoiceOf(IDCANCEL), ReplaceChoice::Cancel);
}

// The flags become the Qt box the user sees: its icon, buttons and the answer of each button.
TEST(MessageBoxFlags, IconsButtonsAndAnswers) {
  using B = QMessageBox;
  const struct {
    const char* guards;
    unsigned flags;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
  } cases[] = {
      {"warning with OK", MB_OK | MB_ICONWARNING, B::Warning, B::Ok},
      {"error with OK", MB_OK | MB_ICONERROR, B::Critical, B::Ok},
      {"question with Yes, No, Cancel", MB_YESNOCANCEL | MB_ICONQUESTION, B::Question,
       B::Yes | B::No | B::Cancel},
      {"Yes and No without an icon", MB_YESNO, B::NoIcon, B::Yes | B::No},
  };
  for (const auto& c : cases) {
    // CRLF pairs become plain newlines in the Qt text, and the plain-text format keeps file names
    // from being read as markup.
    const auto box = MakeMessageBox(nullptr, "text\r\n\r\nmore", "caption", c.flags);
    EXPECT_EQ(box->icon(), c.icon) << c.guards;
    EXPECT_EQ(box->standardButtons(), c.buttons) << c.guards;
    EXPECT_EQ(box->windowTitle(), "caption") << c.guards;
    EXPECT_EQ(box->text(), "text\n\nmore") << c.guards;
    EXPECT_EQ(box->textFormat(), Qt::PlainText) << c.guards;
  }
  const auto question = MakeMessageBox(nullptr, "q", "c", MB_YESNOCANCEL | MB_ICONQUESTION);
  // Closing the question by Escape picks Cancel, which ReplaceChoiceOf maps to
  // ReplaceChoice::Cancel.
  EXPECT_EQ(question->escapeButton(), question->button(QMessageBox::Cancel))
      << "closing the box answers Cancel";
  EXPECT_EQ(AnswerOf(QMessageBox::Yes), IDYES);
  EXPECT_EQ(AnswerOf(QMessageBox::No), IDNO);
  EXPECT_EQ(AnswerOf(QMessageBox::Ok), IDOK);
  EXPECT_EQ(AnswerOf(QMessageBox::Cancel), IDCANCEL);
  // A box left without a button press reports IDCANCEL, the same as pressing Cancel.
  EXPECT_EQ(AnswerOf(QMessageBox::NoButton), IDCANCEL);
}

}  // namespace
}  // namespace imbrix
