#pragma once
// Hands a result from a worker thread to the thread of a Qt object. The call is dropped when the
// object is gone before the event loop reaches it.
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <utility>

namespace quarrow::ui {

template <typename F>
void RunOnObjectThread(QObject* context, F&& call) {
  QMetaObject::invokeMethod(context, std::forward<F>(call), Qt::QueuedConnection);
}

}  // namespace quarrow::ui
