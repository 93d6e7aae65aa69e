#pragma once
// A page of a conversion wizard. A page holds the controls of its part of the session and moves
// values between them and the session's option objects; the wizard around it owns the session,
// the side bar of steps and the Back/Next/Cancel buttons. Filling controls from options never
// raises Changed, so loading a session marks nothing as edited.
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <string>

namespace quarrow::ui {

class TConvertWizard;

class TWizardDlg : public QWidget {
  Q_OBJECT

 public:
  explicit TWizardDlg(TConvertWizard& wizard, QWidget* parent = nullptr) : QWidget(parent), wizard_(wizard) {}

  // Options into controls.
  virtual void LoadSessionOptions() {}
  // Controls into options.
  virtual void SaveSessionOptions() {}
  // The first reason the page may not be left forward, in the words the user sees; empty when
  // it may. The wizard shows it under the page and keeps Next disabled while there is one.
  virtual QString Problem() const { return {}; }
  // Next was refused for Problem(): the page shows where (selects the row, focuses the box).
  virtual void PointAtProblem() {}
  // The page is about to be shown (on the way forward, back, or straight from a loaded session).
  virtual void Entered() {}
  // The page's own Back button is hidden (the first page).
  virtual bool HasBack() const { return true; }
  // Next leaves the page through `go`, after work the page still has to do on the way (a query
  // whose columns were not read yet); the page does not call it when that work fails.
  virtual void Leave(const std::function<void()>& go) { go(); }

 signals:
  // Something the user did may have changed the page's problem or the session.
  void Changed();
  // A source page read another source's columns and records.
  void SourceChanged();

 protected:
  TConvertWizard& wizard_;
  // True while controls are filled from options: their signals are not the user's.
  bool filling_ = false;
};

// Fills controls with change signals of the page switched off.
class TFillingScope {
 public:
  explicit TFillingScope(bool& filling) : filling_(filling), was_(filling) { filling_ = true; }
  ~TFillingScope() { filling_ = was_; }
  TFillingScope(const TFillingScope&) = delete;
  TFillingScope& operator=(const TFillingScope&) = delete;

 private:
  bool& filling_;
  bool was_;
};

}  // namespace quarrow::ui
