#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "app/OneWindow.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

// Hands paths over from another thread (another start) while this one serves the window.
bool HandOverWhileServing(const QString& folder, const std::vector<std::string>& paths,
                          int waitMilliseconds, bool serve) {
  std::atomic<bool> done = false;
  bool handed = false;
  std::thread start([&] {
    OneWindow other(folder);
    handed = other.HandOver(paths, waitMilliseconds);
    done = true;
  });
  while (!done)
    if (serve) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  start.join();
  return handed;
}

// The first start is the window; later starts hand their paths to it, in the order they came,
// and end; where the window does not take them, a start is a window of its own.
TEST(OneWindow, LaterStartsHandTheirPathsToTheWindow) {
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir / "window");
  auto window = std::make_unique<OneWindow>(folder);
  ASSERT_FALSE(window->HandOver({"/p/a.jpg"})) << "the first start is the window";
  std::vector<std::vector<std::string>> taken;
  window->Listen([&taken](std::vector<std::string> paths) { taken.push_back(std::move(paths)); });
  const std::vector<std::string> first = {"/my photos/\xC3\xA9t\xC3\xA9 1.jpg", "/p/b.jpg"};
  const std::vector<std::string> second = {"/p/c.jpg"};
  EXPECT_TRUE(HandOverWhileServing(folder, first, 5000, true));
  EXPECT_TRUE(HandOverWhileServing(folder, second, 5000, true));
  EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{first, second}));
  EXPECT_FALSE(HandOverWhileServing(folder, {}, 5000, true)) << "without paths: a window";

  // A window that takes nothing in time (busy, closing): the start opens its own, and what it
  // left is gone, so the window never opens it as well.
  EXPECT_FALSE(HandOverWhileServing(folder, second, 200, false));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(taken.size(), 2u);

  // Once the window has gone, the next start is the window.
  window.reset();
  OneWindow next(folder);
  EXPECT_FALSE(next.HandOver(second));
  EXPECT_FALSE(HandOverWhileServing(folder, first, 200, true))
      << "a window that does not listen takes nothing";
}

}  // namespace
}  // namespace imbrix
