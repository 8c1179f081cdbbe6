// The file managers' entries as the build makes them: every action starts the window on the
// files chosen, and one action stands for each built-in preset.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "engine/codecs/ImageFormat.h"
#include "settings/RunOptions.h"

namespace imbrix {
namespace {

// group -> key -> value, as a desktop entry holds them.
using Entry = std::map<std::string, std::map<std::string, std::string>>;

// Parses a desktop-entry file into groups of keys; lines before any header go under the empty
// group name, and a repeated key overwrites the earlier one. A missing file only fails an
// expectation and returns an empty map, so the at() calls that follow throw.
Entry ReadEntry(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  Entry entry;
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // For "[Desktop Entry]" find gives 14, so substr(1, 13) is "Desktop Entry"; with no ']' the
      // length is npos - 1 and everything after '[' is kept.
      group = line.substr(1, line.find(']') - 1);
      continue;
    }
    const std::size_t equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << path << ": " << line;
    // Only the first '=' splits, so a value may itself contain '='.
    if (equals != std::string::npos) entry[group][line.substr(0, equals)] = line.substr(equals + 1);
  }
  return entry;
}

// Splits a ';'-separated list and drops empty items, so a trailing ';' adds nothing: "a;b;" gives
// {"a", "b"}.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ';');)
    if (!item.empty()) items.push_back(item);
  return items;
}

const std::string kBuilt = IMBRIX_PACKAGING_BUILD;
const std::string kId = IMBRIX_APP_ID;

TEST(DesktopFiles, EveryEntryOpensTheChosenPhotosAndFoldersInTheWindow) {
  // Every readable format's media types plus folders, compared as one exact string with its
  // trailing ';'.
  const std::string types = MediaTypeList(FormatsRead()) + "inode/directory;";
  EXPECT_NE(types.find("image/jpeg;"), std::string::npos);
  const Entry desktop = ReadEntry(kBuilt + "/" + kId + ".desktop");
  const Entry thunar = ReadEntry(kBuilt + "/thunar/" + kId + ".desktop");
  const Entry nemo = ReadEntry(kBuilt + "/nemo/imbrix.nemo_action");
  const Entry dolphin = ReadEntry(kBuilt + "/dolphin/" + kId + ".desktop");
  for (const auto& [entry, group, key] : {std::tuple{&desktop, "Desktop Entry", "MimeType"},
                                          std::tuple{&thunar, "Desktop Entry", "MimeType"},
                                          std::tuple{&nemo, "Nemo Action", "Mimetypes"},
                                          std::tuple{&dolphin, "Desktop Entry", "MimeType"}}) {
    EXPECT_EQ(entry->at(group).at(key), types) << group;
    // Dolphin's main group is checked only for its types; its Exec lines are checked action by
    // action below.
    if (entry != &dolphin) {
      EXPECT_EQ(entry->at(group).at("Exec"), "imbrix %F") << group;
    }
  }
  EXPECT_EQ(nemo.at("Nemo Action").at("Selection"), "notnone");

  // Dolphin: the plain action, then one for each built-in preset, named as the preset is.
  const std::vector<std::string> actions = Split(dolphin.at("Desktop Entry").at("Actions"));
  // One action more than there are presets, leaving room for the plain action.
  ASSERT_EQ(actions.size(), BuiltInPresets().size() + 1);
  std::set<std::string> presets;
  for (const std::string& action : actions) {
    const auto& group = dolphin.at("Desktop Action " + action);
    const std::string& exec = group.at("Exec");
    EXPECT_EQ(group.at("Icon"), kId);
    ASSERT_TRUE(exec.starts_with("imbrix ") && exec.ends_with(" %F")) << exec;
    if (exec == "imbrix %F") continue;
    const std::string prefix = "imbrix --preset ";
    ASSERT_TRUE(exec.starts_with(prefix)) << exec;
    // Cuts the prefix and the trailing " %F" (3 characters): "imbrix --preset Web %F" gives "Web".
    const std::string name = exec.substr(prefix.size(), exec.size() - prefix.size() - 3);
    const std::vector<const Preset*> named = PresetsNamed(BuiltInPresets(), name);
    // Exactly one match, so the name in Exec selects a single preset.
    ASSERT_EQ(named.size(), 1u) << name;
    EXPECT_EQ(group.at("Name"), named.front()->Name);
    presets.insert(named.front()->Name);
  }
  // As many distinct names as built-in presets, so every preset has an action of its own.
  EXPECT_EQ(presets.size(), BuiltInPresets().size());
}

}  // namespace
}  // namespace imbrix
