#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/batch/BatchSettings.h"

namespace imbrix {

// A value an option cannot take; the text says why, naming the option.
class OptionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What an option, set, needs of the others: "--linear goes with a smooth --filter".
struct OptionNeed {
  std::string Text;  // what it goes with, as the message says it
  std::function<bool(const BatchSettings&)> Met;
};

// What an option is for. Every loop over the rows that picks some of them asks this, never a
// list of names.
enum class OptionKind {
  Result,   // changes what a result holds: enters the journal
  Photos,   // chooses the photos a run takes
  Targets,  // chooses the results made of each photo and where they go
  Run,      // shapes the run: how it goes, never which files it takes or what they become
};

// Whose an option is: one result's (an --also sets it for its own result), the run's, or the
// machine's (kept in the settings file, never in a preset).
enum class OptionScope { Result, Run, Machine };

// One value an option takes, as a choice of the window's: "lanczos3", shown as "Lanczos 3 (smooth
// and sharpest)".
struct OptionChoice {
  std::string Value;
  std::string Title;
};

// Every option of a run, declared once. The command line's parser, --help, the completion and
// the manual page's list of options, the journal's settings line and the rules between
// options come from these rows; the window's options will too.
struct OptionRow {
  std::string Name;   // "--quality"
  char Short = 0;     // 'j' for -j
  std::string Value;  // what the value is called ("N"); empty for a flag
  std::string Group;  // the heading it stands under in --help and the manual
  std::string Help;   // one paragraph, as --help shows it
  // The completion of the value: "-f" a file, or the words it takes; empty for none.
  std::string Completion;
  std::string Example;  // a value other than the default, for --help's examples and tests
  // Sets what the option stands for in settings, from value (empty for a flag); throws an
  // OptionError for a value it cannot take.
  std::function<void(BatchSettings&, const std::string& value)> Apply;
  // The value as the journal's settings line writes it.
  std::function<std::string(const BatchSettings&)> Show;
  // An option that changes a result enters the journal's settings under this key (where it
  // differs from a default run's), so that a resumed run never keeps results made otherwise;
  // an option that cannot change a result says why instead.
  std::string JournalKey;
  std::string SameResultBecause;
  // Why, where it changes a result, a photo may still be copied as it is for it
  // (--copy-unchanged): its source's bytes are then that result already.
  std::string CopiedBecause;
  std::string ReportColumns;  // the report's columns that show its effect, where it has any
  std::string SettingsKeys;   // "SECTION/Key" in the settings file, where it is kept there
  // Its caption in the window's Options dialog, a few plain words ("Turn photos upright");
  // empty where the dialog does not offer it. The dialog's tooltip is Help.
  std::string Caption;
  std::vector<OptionNeed> Needs;
  bool Repeatable = false;  // each use adds to the value
  bool Sizing = false;      // one of the sizings (--percent, --max, ...): a run has one
  // The whole numbers it takes, where it takes one; the values it takes, where it takes one
  // of a few (the first the default).
  ValueRange Range{0, 0};
  std::vector<OptionChoice> Choices;
  OptionKind Kind = OptionKind::Run;
  OptionScope Scope = OptionScope::Result;
  // What a value the row cannot take leaves where it is not refused outright (a settings file,
  // a preset): for an option that keeps less, the least; null: the value is left out.
  std::function<void(BatchSettings&)> WhenRefused;
  // Copies the fields of settings the option sets from one value to another, and tells
  // whether two values hold the same there: what Reset and IsDefault are made of.
  std::function<void(BatchSettings& to, const BatchSettings& from)> Take;
  std::function<bool(const BatchSettings& a, const BatchSettings& b)> Same;

  // The option's fields back as a run without it has them.
  void Reset(BatchSettings& settings) const;
  // Whether settings hold the option's fields as a run without it does.
  bool IsDefault(const BatchSettings& settings) const;
  // Whether every need of the option is met by settings.
  bool NeedsMet(const BatchSettings& settings) const;
  // Whether the settings file keeps it in the window's [OPTIONS] section.
  bool InOptionsSection() const { return SettingsKeys.starts_with("OPTIONS/"); }
};

// The rows, in the order --help lists them.
const std::vector<OptionRow>& OptionRows();
// The row of name ("--quality"); null where there is none.
const OptionRow* FindOptionRow(const std::string& name);
// The row of name, which must be one: a name mistyped in code fails with std::logic_error.
const OptionRow& OptionRowNamed(const std::string& name);

// What makes two runs the same run, for resuming one: every row that can change a result,
// "key=value" where its value differs from a default run's, in the rows' order.
std::string JournalSettings(const BatchSettings& settings);

// What makes two tasks shards of one run: the options that change a result or choose the files
// taken, "--name=value" where a value differs from a default run's, in the rows' order.
std::string RunSettings(const BatchSettings& settings);

// The first need of a set option that settings do not meet: "--linear goes with a smooth
// --filter"; empty when there is none.
std::string UnmetNeed(const BatchSettings& settings);

// Resets the options settings hold without the one each goes with (an inherited --linear
// where the filter is nearest): a settings file edited by hand, a control the dialog cleared,
// or an --also over the run's.
void DropUnmetOptions(BatchSettings& settings);

// Whether the options choose other photos than the window's own scan takes (its folder's
// JPEG names): subfolders, patterns, formats by content.
bool ChoosesOwnPhotos(const BatchSettings& settings);

// The results each photo of a run gives: the run's own, then one for each --also, its options
// applied over the run's. Throws an OptionError for an option --also does not take (those of
// which photos are taken and how the run goes), a value an option cannot take, or an option
// it names without the one it goes with; an option taken from the run without it is dropped.
std::vector<ResultSettings> ResultsOfRun(const BatchSettings& settings);

// "2,5 MPix" -> "2.5": a resolution entry as --resolution takes it.
std::string ResolutionValue(std::string_view entry);

}  // namespace imbrix
