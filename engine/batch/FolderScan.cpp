/*
 * Turns a source folder, a folder tree or a text list of paths into the list of photo paths a run
 * takes. ScanSource picks either the one-folder scan or the tree scan. Both scans, and
 * ListedFiles, ask a NameRule whether a name is taken or only counted as another format, and ask a
 * PathFilter whether its path is taken. The tree scan walks folders depth first, keyed by folder
 * identity so that no folder is read twice, and lists files in the order ScanOrderLess describes.
 * ListedFiles splits and checks the given text, applies the same rules level by level and drops
 * repeats at the end.
 */
#include "engine/batch/FolderScan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "platform/Folders.h"

namespace imbrix {

// Only ASCII letters are upper-cased, and only the first occurrence of each word counts:
// "photo.jpg" is taken (JPG at 6), "jpg" alone is not (at 0), and neither is "jpgs.jpg", whose
// first JPG is at 0 and which holds no JPEG.
bool IsJpegName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto jpg = upper.find("JPG");
  const auto jpeg = upper.find("JPEG");
  return (jpg != std::string::npos && jpg >= 1) || (jpeg != std::string::npos && jpeg >= 1);
}

namespace {

// Which names a scan takes, and the count of those it leaves out for another format.
struct NameRule {
  // Takes then holds for every name, so Counts is never reached for any name.
  bool AnyName = false;  // formats beyond JPEG: content decides
  // A null counter turns counting off.
  int* OtherNames = nullptr;
  bool JpegExtensions = false;

  // Beside the window's rule, with JpegExtensions, a name that FormatOfName reads as JPEG is also
  // taken.
  bool Takes(const std::string& name) const {
    return AnyName || IsJpegName(name) ||
           (JpegExtensions && FormatOfName(name) == ImageFormat::Jpeg);
  }
  // A name not taken that says it is a picture of another format: counted, once its entry
  // is known to be a file the filter takes.
  bool Counts(const std::string& name) const {
    // Counting needs the counter and a name whose format FormatOfName knows and which is not
    // kWindowFormat.
    if (OtherNames == nullptr) return false;
    const std::optional<ImageFormat> format = FormatOfName(name);
    return format && *format != kWindowFormat;
  }
};

void ScanFolder(const std::string& folderText, const PathFilter& filter, const NameRule& rule,
                FileNameList& list, const std::function<void(int count)>& onTaken) {
  list.clear();
  FolderListing folder(folderText);
  int count = 0;
  while (folder.Next()) {
    const std::string& name = folder.Name();
    // Dot names are dropped before any other test.
    if (name.front() == '.') continue;
    const bool take = rule.Takes(name);
    // The name tests come first, so the file-type and filter checks run only for names that would
    // be taken or counted; the filter sees the bare name here.
    if ((!take && !rule.Counts(name)) || !folder.IsFile() || !filter.TakesFile(name)) continue;
    if (!take) {
      // Counts is true only where there is a counter, so OtherNames is not null here.
      ++*rule.OtherNames;
      continue;
    }
    list.push_back(name);
    // onTaken hears 1, 2, 3 and so on as names are taken; counted names do not advance it.
    if (onTaken) onTaken(++count);
  }
}

}  // namespace

void ScanSourceFolder(const std::string& folderText, FileNameList& list,
                      const std::function<void(int count)>& onTaken) {
  // A default-constructed filter and rule: the window's name rule alone, with no counting and no
  // extra extensions.
  ScanFolder(folderText, {}, {}, list, onTaken);
}

namespace {

// One folder of the tree on its way through the scan.
struct TreeFolder {
  std::string Relative;  // "" for the source folder itself
  // The folder's identity, which the scan compares to find loops and folders reached twice.
  FolderId Id;
  std::size_t Parent;  // index in the list of entered folders; npos for the source folder
};

// An empty folder gives the name alone, so top-level paths carry no leading separator.
std::string Joined(const std::string& folder, const std::string& name, char separator) {
  return folder.empty() ? name : folder + separator + name;
}

std::string Below(const std::string& root, const std::string& relative) {
  return relative.empty() ? root : root + kPathSeparator + relative;
}

// The filter sees "/" between levels on every system.
std::string ForFilter(std::string path) {
  std::replace(path.begin(), path.end(), kPathSeparator, '/');
  return path;
}

void ScanTree(const std::string& root, const ScanOptions& options, const NameRule& rule,
              FileNameList& list, std::vector<FolderNote>& notes) {
  const std::optional<FolderId> rootId = IdentityOfFolder(root);
  std::set<FolderId> skipped;
  // A skip folder whose identity cannot be read matches nothing.
  for (const std::string& folder : options.SkipFolders)
    if (const std::optional<FolderId> id = IdentityOfFolder(folder)) skipped.insert(*id);
  std::vector<TreeFolder> entered;
  std::set<FolderId> taken;
  std::vector<TreeFolder> waiting;  // a stack: the next folder to enter is at its end
  if (rootId) {
    waiting.push_back({"", *rootId, std::string::npos});
  } else {
    FolderListing listing(root);  // says why
    notes.push_back({FolderNote::Unreadable, "", std::strerror(listing.Error())});
  }
  while (!waiting.empty()) {
    TreeFolder folder = std::move(waiting.back());
    waiting.pop_back();
    // A loop is the folder's identity among its own ancestors, found by walking Parent indices up
    // to the source folder; reaching a folder by any other path is TakenAlready instead.
    const bool loop = [&] {
      for (std::size_t at = folder.Parent; at != std::string::npos; at = entered[at].Parent)
        if (entered[at].Id == folder.Id) return true;
      return false;
    }();
    if (loop || taken.contains(folder.Id)) {
      notes.push_back({loop ? FolderNote::Loop : FolderNote::TakenAlready, folder.Relative, {}});
      continue;
    }
    // Marked before its listing is read, so a folder that turns out unreadable is not tried again
    // through another link.
    taken.insert(folder.Id);
    FolderListing listing(Below(root, folder.Relative));
    std::vector<std::string> files;
    std::vector<std::pair<std::string, FolderId>> folders;
    while (listing.Next()) {
      const std::string& name = listing.Name();
      if (name.front() == '.') continue;
      const std::string relative = Joined(folder.Relative, name, kPathSeparator);
      switch (listing.Kind()) {
        case EntryKind::File:
          // The filter sees the path below the source joined by "/", and is asked before the name
          // rule, so only files it takes are counted.
          if (!options.Filter.TakesFile(ForFilter(relative))) break;
          if (rule.Takes(name))
            files.push_back(relative);
          else if (rule.Counts(name))
            ++*rule.OtherNames;
          break;
        case EntryKind::LinkToFolder:
          // An unfollowed link is noted only where the filter would have entered it.
          if (!options.FollowLinks) {
            if (options.Filter.TakesFolder(ForFilter(relative)))
              notes.push_back({FolderNote::LinkNotFollowed, relative, {}});
            break;
          }
          [[fallthrough]];
        case EntryKind::Folder: {
          if (!options.Filter.TakesFolder(ForFilter(relative))) break;
          // The identity is read through the path, so a followed link and its folder share one
          // identity.
          const std::optional<FolderId> id = IdentityOfFolder(Below(root, relative));
          if (!id) {
            // The folder is listed again only to learn the error; where the listing gives none,
            // ENOENT is reported.
            FolderListing unreadable(Below(root, relative));
            notes.push_back({FolderNote::Unreadable, relative,
                             std::strerror(unreadable.Error() != 0 ? unreadable.Error() : ENOENT)});
          } else if (!skipped.contains(*id)) {
            folders.emplace_back(relative, *id);
          }
          break;
        }
        case EntryKind::Other:
          break;
      }
    }
    // A listing that fails part way drops everything read from it: its files are not listed, and
    // its subfolders are not entered.
    if (listing.Error() != 0) {
      notes.push_back({FolderNote::Unreadable, folder.Relative, std::strerror(listing.Error())});
      continue;
    }
    // All entries share the folder's prefix, so sorting relative paths sorts them by name in byte
    // order.
    std::sort(files.begin(), files.end());
    list.insert(list.end(), files.begin(), files.end());
    // Descending, so that after pushing the smallest name is on top: with a, b and c, a is entered
    // next, and its whole subtree before b.
    std::sort(folders.begin(), folders.end(), std::greater<>());
    const std::size_t index = entered.size();
    entered.push_back(std::move(folder));
    for (auto& [relative, id] : folders) waiting.push_back({std::move(relative), id, index});
  }
}

}  // namespace

void ScanSource(const std::string& folderText, const ScanOptions& options, FileNameList& list,
                std::vector<FolderNote>& notes, int* otherNames,
                const std::function<void(int count)>& onTaken) {
  list.clear();
  // With formats beyond JPEG, every name is taken.
  const NameRule rule{options.Formats != kJpegOnly, otherNames, options.JpegExtensions};
  // The tree scan reports no running count; onTaken reaches only the one-folder scan.
  if (options.Recursive)
    ScanTree(folderText, options, rule, list, notes);
  else
    ScanFolder(folderText, options.Filter, rule, list, onTaken);
}

std::vector<std::string_view> PathLevels(std::string_view path) {
  std::vector<std::string_view> levels;
  std::size_t start = 0;
  // Stepping one past the end closes the last level: "a//b/" gives "a", "", "b" and "", and an
  // empty path gives one empty level.
  for (std::size_t i = 0; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/' || IsPathSeparator(path[i])) {
      levels.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  return levels;
}

namespace {

// Leaves the first of equal paths where it is and drops the others.
void DropRepeats(FileNameList& list) {
  std::vector<std::size_t> order(list.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort is stable, so in each run of equal paths the earliest index comes first and only the
  // later ones are marked.
  std::stable_sort(order.begin(), order.end(),
                   [&list](std::size_t a, std::size_t b) { return list[a] < list[b]; });
  std::vector<bool> repeat(list.size(), false);
  for (std::size_t k = 1; k < order.size(); ++k)
    if (list[order[k]] == list[order[k - 1]]) repeat[order[k]] = true;
  std::size_t kept = 0;
  // The kept paths are compacted in place and keep their order.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!repeat[i]) {
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    }
  list.resize(kept);
}

}  // namespace

FileNameList ListedFiles(std::string_view text, bool nulSeparated, const ScanOptions& options,
                         const std::string& sourceDir, int* otherNames) {
  const NameRule rule{options.Formats != kJpegOnly, otherNames, options.JpegExtensions};
  FileNameList list, counted;
  // The results' folders below the source, by identity; each folder of the list asked once.
  std::set<FolderId> skipped;
  for (const std::string& folder : options.SkipFolders)
    if (const std::optional<FolderId> id = IdentityOfFolder(folder)) skipped.insert(*id);
  // Caches, per relative folder path, whether it is a skip folder, so each path's identity is
  // asked once.
  std::map<std::string, bool> skips;
  const auto skippedFolder = [&](const std::string& relative) {
    const auto [known, added] = skips.try_emplace(relative, false);
    if (added) {
      const std::optional<FolderId> id = IdentityOfFolder(sourceDir + kPathSeparator + relative);
      known->second = id && skipped.contains(*id);
    }
    return known->second;
  };
  const char end = nulSeparated ? '\0' : '\n';
  std::size_t start = 0;
  // Text after the last separator is an entry too; a final separator pushes start past the end and
  // ends the loop.
  while (start < text.size()) {
    std::size_t stop = text.find(end, start);
    if (stop == std::string_view::npos) stop = text.size();
    std::string_view entry = text.substr(start, stop - start);
    start = stop + 1;
    if (!nulSeparated && !entry.empty() && entry.back() == '\r') entry.remove_suffix(1);
    while (entry.starts_with("./")) entry.remove_prefix(2);
    if (entry.empty()) continue;
    if (!nulSeparated && entry.find('\0') != std::string_view::npos)
      throw std::invalid_argument(
          "the list names a path with a NUL byte in it: give -0 for a "
          "list whose paths end with NUL bytes");
    std::vector<std::string_view> levels = PathLevels(entry);
    // A path starting with a separator has an empty first level; where the separator is "\", a
    // "C:" level is absolute as well. The entry is not empty, so levels has a front.
    const bool absolute =
        levels.front().empty() ||
        (kPathSeparator == '\\' && levels.front().size() == 2 && levels.front()[1] == ':');
    if (absolute || std::find(levels.begin(), levels.end(), "..") != levels.end())
      throw std::invalid_argument("the list names " + std::string(entry) +
                                  ", which is not below the source folder: give paths relative "
                                  "to it, without \"..\"");
    // "a//./b" leaves "a" and "b"; an entry of "." alone leaves nothing and is skipped.
    std::erase_if(levels, [](std::string_view level) { return level.empty() || level == "."; });
    if (levels.empty()) continue;
    // relative is joined by the system's separator, and forFilter by "/" as the filter expects.
    std::string relative, forFilter;
    bool taken = true;
    // Levels are tested top down, and the walk stops at the first one refused: folders by
    // TakesFolder and the skip folders, the last level by TakesFile, and any level with a leading
    // ".".
    for (std::size_t i = 0; i < levels.size() && taken; ++i) {
      const bool last = i + 1 == levels.size();
      relative = Joined(relative, std::string(levels[i]), kPathSeparator);
      forFilter = Joined(forFilter, std::string(levels[i]), '/');
      taken =
          levels[i].front() != '.' && (last ? options.Filter.TakesFile(forFilter)
                                            : options.Filter.TakesFolder(forFilter) &&
                                                  (skipped.empty() || !skippedFolder(relative)));
    }
    const std::string name(levels.back());
    if (!taken) continue;
    // Counted paths are gathered rather than counted at once, so a repeated entry counts once.
    if (rule.Takes(name))
      list.push_back(std::move(relative));
    else if (rule.Counts(name))
      counted.push_back(std::move(relative));
  }
  // Repeats left out after the list is read: a set of the paths beside it would hold every
  // path twice more.
  DropRepeats(list);
  // The count is added to what the counter already holds.
  if (otherNames != nullptr && !counted.empty()) {
    DropRepeats(counted);
    *otherNames += static_cast<int>(counted.size());
  }
  list.shrink_to_fit();
  return list;
}

// Compares level by level: "b.jpg" comes before "a/x.jpg", since at the first level only b.jpg is
// a last level; where one path's levels all equal the other's first ones, the shorter comes first.
bool ScanOrderLess(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> left = PathLevels(a), right = PathLevels(b);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    if (left[i] == right[i]) continue;
    const bool leftFile = i + 1 == left.size(), rightFile = i + 1 == right.size();
    if (leftFile != rightFile) return leftFile;
    return left[i] < right[i];
  }
  return left.size() < right.size();
}

}  // namespace imbrix
