// The main of every test binary that needs widgets: one QApplication for the whole run, made
// and destroyed inside main so that it outlives every test and dies before Qt's own statics.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
#ifndef _WIN32
  // Widget tests never need a display, also when the build lists them. On Windows they draw
  // with the system's own platform and fonts (under wine: on an X display).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
