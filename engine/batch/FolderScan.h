#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/batch/PathFilter.h"
#include "engine/codecs/ImageFormat.h"

namespace imbrix {

// File names without folder, as the folder enumeration gives them: byte strings, case kept.
using FileNameList = std::vector<std::string>;

// The name rule: "JPG" or "JPEG" occurs first at the second character or later of the name's
// upper-cased copy (ASCII letters only). A substring test, not an extension test.
bool IsJpegName(std::string_view name);

// Empties list and fills it with the JPEG names of the folder, in enumeration order; onTaken
// hears the running count after each name. An empty folder text stands for the root folder.
// Names beginning with "." are skipped, and so is every entry that is not a regular file or a
// link to one (folders, FIFOs, sockets, devices): opening those could block or never end. A
// dangling link is kept, so that opening it reports the problem. A folder that cannot be read
// gives an empty list.
void ScanSourceFolder(const std::string& folderText, FileNameList& list,
                      const std::function<void(int count)>& onTaken = {});

// Which files of the source a run takes beyond the window's rule.
struct ScanOptions {
  bool Recursive = false;    // the source folder's subfolders too, at every depth
  bool FollowLinks = false;  // Recursive: links to folders are entered as folders
  PathFilter Filter;         // matched against the path below the source folder
  // Recursive: folders never entered (the target trees)
  std::vector<std::string> SkipFolders;
  // Formats beyond JPEG: every file is taken, whatever its name, and its content decides.
  FormatSet Formats = kJpegOnly;
  // JPEG alone: names that end as JPEGs' do (".jpe", ".jfif") are taken beside those the
  // window's rule takes.
  bool JpegExtensions = false;
};

// A folder of a source tree that was not scanned, and why.
struct FolderNote {
  enum Kind {
    Unreadable,       // Reason says why
    LinkNotFollowed,  // a link to a folder, without FollowLinks
    Loop,             // a link back to a folder it lies in
    TakenAlready,     // a link to a folder that is scanned by another path
  };
  Kind What = Unreadable;
  std::string Folder;  // below the source folder, levels joined by the system's separator
  std::string Reason;
};

// The window's scan, where options ask no more of it; else the source's JPEG names that the
// filter takes, as paths below the source folder joined by the system's separator. A tree is
// taken folder by folder, each folder's files before its subfolders and both by name; folders
// whose names begin with "." are left out like such files. A folder is scanned once, whatever
// links lead to it. What could not be scanned is told in notes. Where the scan takes JPEG names
// only, otherNames counts the files it left out whose names say they are pictures of the other
// formats (".heic", ".png", ...). Without subfolders, onTaken hears the running count as
// ScanSourceFolder's does.
void ScanSource(const std::string& folderText, const ScanOptions& options, FileNameList& list,
                std::vector<FolderNote>& notes, int* otherNames = nullptr,
                const std::function<void(int count)>& onTaken = {});

// The files of a list (--files-from) that a scan with options would take: paths below the
// source folder, one per line (a line's "\r" end is dropped) or, with nulSeparated, ended by
// NUL bytes. Both "/" and the system's separator divide levels; a leading "./" is dropped,
// empty entries and repeats are left out. The scan's rules hold: names it takes, the filter,
// and no level whose name begins with ".". Throws std::invalid_argument, naming the entry,
// where a path leaves the source folder (absolute, or with a ".." level), since its result
// would leave the target folder too. As a scan, it takes nothing in options.SkipFolders (the
// results' folders), which are told apart from the source folder sourceDir by their identity.
FileNameList ListedFiles(std::string_view text, bool nulSeparated, const ScanOptions& options,
                         const std::string& sourceDir, int* otherNames = nullptr);

// A path's levels, split at "/" and at the system's separator; empty levels stay.
std::vector<std::string_view> PathLevels(std::string_view path);

// The order a scan of a tree lists two paths in: at the first level where they part, a file
// before a folder, and names in byte order.
bool ScanOrderLess(std::string_view a, std::string_view b);

}  // namespace imbrix
