// Where the settings file lives on Windows.
#include <gtest/gtest.h>

#include "platform/ExecutablePath.h"
#include "platform/SettingsLocation.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

TEST(SettingsFileFor, AlwaysBesideTheExecutable) {
  EXPECT_EQ(SettingsFileFor("C:\\Program Files\\Imbrix\\imbrix.exe"),
            "C:\\Program Files\\Imbrix\\imbrix.ini");
}

}  // namespace
}  // namespace imbrix
