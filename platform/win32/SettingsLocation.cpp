/*
 * Gathers facts about the executable's folder and passes them to ChooseWindowsSettingsFile, which
 * picks the settings file. FactsOf collects the path beside the executable, the install mark,
 * whether that file exists, whether the folder takes new files, and APPDATA.
 * SettingsAwayFromPortableCopy reruns the choice as if not installed.
 */
#include "platform/SettingsLocation.h"

#include <windows.h>

#include <cstdlib>

#include "platform/ExecutablePath.h"
#include "platform/FileStream.h"
#include "platform/win32/WidePath.h"

namespace imbrix {
namespace {

struct Facts {
  std::string Beside;
  bool Installed = false;
  bool BesideExists = false;
  bool FolderWritable = false;
  std::string AppData;
};

// Whether a file can be made in folder: a probe that goes when it is closed. The read-only
// attribute of a folder says nothing on Windows; its access list does.
bool CanWriteIn(const std::string& folder) {
  // The process id keeps two copies probing one folder at once from colliding on CREATE_NEW.
  const std::wstring probe =
      WidePath(folder + "\\.imbrix-probe-" + std::to_string(GetCurrentProcessId()));
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

Facts FactsOf(const std::string& executablePath) {
  Facts facts;
  facts.Beside = SettingsFilePath(executablePath);
  const std::size_t slash = executablePath.find_last_of("\\/");
  // A bare file name with no slash probes the current folder.
  const std::string folder = slash == std::string::npos ? "." : executablePath.substr(0, slash);
  facts.Installed = FileExists(folder + "\\" + kInstalledMark);
  facts.BesideExists = FileExists(facts.Beside);
  // The probe is skipped when the install mark or a settings file is already there, and
  // FolderWritable then stays false.
  facts.FolderWritable = !facts.Installed && !facts.BesideExists && CanWriteIn(folder);
  if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData != nullptr && appData[0] != L'\0')
    facts.AppData = Narrow(appData);
  return facts;
}

}  // namespace

std::string SettingsFileFor(const std::string& executablePath) {
  const Facts facts = FactsOf(executablePath);
  return ChooseWindowsSettingsFile(facts.Beside, facts.Installed, facts.BesideExists,
                                   facts.FolderWritable, facts.AppData);
}

bool SettingsAwayFromPortableCopy(const std::string& executablePath) {
  const Facts facts = FactsOf(executablePath);
  return !facts.Installed &&
         ChooseWindowsSettingsFile(facts.Beside, false, facts.BesideExists, facts.FolderWritable,
                                   facts.AppData) != facts.Beside;
}

}  // namespace imbrix
