#include <gtest/gtest.h>

#include <QApplication>

// The Qt tests need an application object; without a display they run on
// the offscreen platform (test discovery runs them without the test's
// environment too).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
