// The main of every test binary that needs widgets: one QApplication for the whole run, made
// and destroyed inside main so that it outlives every test and dies before Qt's own statics.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/System.h"

int main(int argc, char** argv) {
  imbrix::test::ChooseTestDisplay();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
