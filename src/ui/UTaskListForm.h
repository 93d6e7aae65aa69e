#pragma once
// "Task Scheduler": the tasks Quarrow keeps in the user's systemd timers or crontab, with New
// Task, Run, Delete, Properties and Refresh. Every call to a scheduler runs on a worker thread, so
// the window never waits; Run starts the task's script as a process of its own, which outlives the
// window.
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/UTaskList.h"

class QAction;
class QLabel;
class QTreeWidget;

namespace quarrow::ui {

class TSerialWorker;
class TTaskWizard;

class TTaskListForm : public QDialog {
  Q_OBJECT

 public:
  enum Column { kName, kSchedule, kNextRun, kLastRun, kStatus, kScheduler, kScript };

  // `backend`: the scheduler new tasks go to ("cron" or "systemd"); empty: systemd where a user
  // systemd runs, else cron.
  explicit TTaskListForm(QWidget* parent = nullptr, std::string backend = {});
  ~TTaskListForm() override;

  // Once the window shows (or at once when it shows already): the new-task wizard for
  // `application`, then the list again.
  void StartNewTask(const std::string& application);
  void NewTask(const std::string& application = {});
  void RunSelected();
  void DeleteSelected();
  void ShowProperties();
  void Refresh();

  QTreeWidget* List() const { return list_; }
  QLabel* HeaderLabel() const { return header_; }
  QAction* NewTaskAction() const { return actNew_; }
  QAction* RunAction() const { return actRun_; }
  QAction* DeleteAction() const { return actDelete_; }
  QAction* PropertiesAction() const { return actProperties_; }
  QAction* RefreshAction() const { return actRefresh_; }
  // True while a scheduler call waits or runs (runs of tasks aside).
  bool Busy() const { return pending_ > 0; }
  // Selects the rows of these task names.
  void SelectTasks(const std::vector<std::string>& names);

  // Shows a message; a test may take them instead.
  std::function<void(const QString&)> OnMessage;
  // Asks a Yes/No question; a test may answer instead.
  std::function<bool(const QString&)> OnQuestion;
  // Runs the wizard modally and answers whether it finished; a test may fill and finish it instead.
  std::function<bool(TTaskWizard&)> OnWizard;

 signals:
  // The list shows what the schedulers answered.
  void Refreshed();
  // Run started the script of this task.
  void TaskStarted(const QString& name);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Runs `job` on the worker, then `done` here; an exception of `job` is shown.
  void Post(std::function<void()> job, std::function<void()> done = {});
  void Show(const TTaskListing& listing);
  void PostStartedTask();
  void UpdateActions();
  std::vector<std::string> SelectedNames() const;
  void Message(const QString& text);
  bool Ask(const QString& text);

  std::string backend_;
  std::string chosenBackend_;  // the one new tasks go to, once known
  std::vector<std::string> names_;
  std::string startApplication_;
  bool startPending_ = false;
  QLabel* header_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QAction* actNew_ = nullptr;
  QAction* actRun_ = nullptr;
  QAction* actDelete_ = nullptr;
  QAction* actProperties_ = nullptr;
  QAction* actRefresh_ = nullptr;
  int pending_ = 0;
  std::unique_ptr<TSerialWorker> worker_;  // last: scheduler calls
};

}  // namespace quarrow::ui
