#pragma once
// The application object the window tests share, with the program's classes registered where a
// test needs them, and a wait that keeps the event loop turning until a condition holds (results
// of the worker threads arrive as queued calls).
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"

namespace quarrow::test {

// Deleted once every test has run, before the program's statics go: Qt makes some of its own
// statics (the input devices' registry) only once a widget first needs them, after the
// application, so an application destroyed among the statics would outlive them.
class TUiApplicationOwner : public ::testing::Environment {
 public:
  explicit TUiApplicationOwner(QApplication* app) : app_(app) {}
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

inline QApplication& UiApplication() {
  static int argc = 1;
  static char name[] = "quarrow_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto made = std::make_unique<QApplication>(argc, argv);
    QApplication* raw = made.get();
    ::testing::AddGlobalTestEnvironment(new TUiApplicationOwner(made.release()));
    return raw;
  }();
  return *app;
}

// The application and the program's classes. A fixture that makes a side's factory, which
// creates the side's classes by name, holds one ahead of it.
struct Registered {
  Registered() {
    UiApplication();
    RegisterProgramClasses();
  }
};

// True when `done` held within `milliseconds`.
inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

}  // namespace quarrow::test
