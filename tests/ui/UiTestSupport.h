#pragma once
// The application object the window tests share, and a wait that keeps the event loop turning
// until a condition holds (results of the worker threads arrive as queued calls).
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <functional>

namespace quarrow::test {

// Never destroyed: Qt makes some of its own statics (the input devices' registry) only once a
// widget first needs them, after this one, and would free them before it at exit.
inline QApplication& UiApplication() {
  static int argc = 1;
  static char name[] = "quarrow_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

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
