#include "ui/UTaskListForm.h"

#include <QtCore/QProcess>
#include <QtCore/QSysInfo>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

#include "batch/UTaskScheduler.h"
#include "platform/FileSystem.h"
#include "ui/UQtText.h"
#include "ui/UQueued.h"
#include "ui/USerialWorker.h"
#include "ui/UTaskWizard.h"

namespace quarrow::ui {

namespace {

// cron keeps no run times: the list says so rather than show an empty cell as "never".
QString RunTimeText(const std::string& backend, const std::string& value, const char* none) {
  if (!value.empty()) return Text(value);
  return backend == "cron" ? QString("unknown") : QString(none);
}

}  // namespace

TTaskListForm::TTaskListForm(QWidget* parent, std::string backend)
    : QDialog(parent), backend_(std::move(backend)), worker_(std::make_unique<TSerialWorker>()) {
  setWindowTitle("Task Scheduler");
  setObjectName("TTaskListForm");
  header_ = new QLabel(" Scheduled tasks on " + QSysInfo::machineHostName(), this);
  header_->setObjectName("lblHeader");
  list_ = new QTreeWidget(this);
  list_->setObjectName("lvTasks");
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setHeaderLabels({"Name", "Schedule", "Next Run Time", "Last Run Time", "Status", "Scheduler", "Script"});
  list_->header()->setStretchLastSection(true);

  auto* bar = new QToolBar(this);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto action = [&](const QString& caption, const QString& hint, QStyle::StandardPixmap icon) {
    QAction* a = bar->addAction(style()->standardIcon(icon), caption);
    // The hint's first part is the short one, the second the status line's.
    a->setToolTip(hint.section('|', 0, 0));
    a->setStatusTip(hint.section('|', 1));
    return a;
  };
  actNew_ = action("New Task", "New|Creates a new task", QStyle::SP_FileIcon);
  actRun_ = action("Run", "Run|Runs the task immediately", QStyle::SP_MediaPlay);
  actDelete_ = action("Delete", "Delete|Deletes the seleceted task(s)", QStyle::SP_TrashIcon);
  actProperties_ = action("Properties", "Properties|Displays Properties Dialog", QStyle::SP_FileDialogInfoView);
  actRefresh_ = action("Refresh", "Refresh|Refreshes the task list", QStyle::SP_BrowserReload);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bar);
  layout->addWidget(header_);
  layout->addWidget(list_, 1);
  resize(900, 420);

  connect(actNew_, &QAction::triggered, this, [this] { NewTask(); });
  connect(actRun_, &QAction::triggered, this, &TTaskListForm::RunSelected);
  connect(actDelete_, &QAction::triggered, this, &TTaskListForm::DeleteSelected);
  connect(actProperties_, &QAction::triggered, this, &TTaskListForm::ShowProperties);
  connect(actRefresh_, &QAction::triggered, this, &TTaskListForm::Refresh);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &TTaskListForm::UpdateActions);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &TTaskListForm::ShowProperties);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    if (list_->selectedItems().isEmpty()) {
      menu.addActions({actNew_, actRefresh_});
    } else {
      menu.addActions({actRun_, actDelete_, actProperties_});
    }
    menu.exec(list_->viewport()->mapToGlobal(at));
  });
  UpdateActions();
  Refresh();
}

TTaskListForm::~TTaskListForm() = default;

void TTaskListForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (startPending_) PostStartedTask();
}

void TTaskListForm::StartNewTask(const std::string& application) {
  startApplication_ = application;
  startPending_ = true;
  if (isVisible()) PostStartedTask();
}

void TTaskListForm::PostStartedTask() {
  startPending_ = false;
  // After the window is on screen, and after the first listing, so the wizard knows the names taken.
  Post({}, [this] { NewTask(std::exchange(startApplication_, {})); });
}

void TTaskListForm::Post(std::function<void()> job, std::function<void()> done) {
  ++pending_;
  UpdateActions();
  worker_->Post([this, job = std::move(job), done = std::move(done)] {
    std::string error;
    try {
      if (job) job();
    } catch (const std::exception& e) {
      error = e.what();
    }
    RunOnObjectThread(this, [this, done, error] {
      --pending_;
      if (!error.empty()) Message(Text(error));
      if (done) done();
      UpdateActions();
    });
  });
}

void TTaskListForm::Refresh() {
  auto listing = std::make_shared<TTaskListing>();
  auto backend = std::make_shared<std::string>();
  const std::string wanted = backend_;
  Post(
      [listing, backend, wanted] {
        // Where a new task goes: asking whether a user systemd runs may start a program.
        *backend = wanted.empty() ? (UserSystemdRuns() ? "systemd" : "cron") : wanted;
        *listing = ListTasks();
      },
      [this, listing, backend] {
        chosenBackend_ = *backend;
        Show(*listing);
        emit Refreshed();
      });
}

void TTaskListForm::Show(const TTaskListing& listing) {
  const std::vector<std::string> selected = SelectedNames();
  list_->clear();
  names_.clear();
  for (const auto& [backend, task] : listing.Tasks) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(kName, Text(task.Name));
    item->setText(kSchedule, Text(task.Schedule.empty() ? DescribeTrigger(task.Trigger) : task.Schedule));
    item->setText(kNextRun, RunTimeText(backend, task.NextRun, ""));
    item->setText(kLastRun, RunTimeText(backend, task.LastRun, "Never"));
    item->setText(kStatus, RunTimeText(backend, task.Status, ""));
    item->setText(kScheduler, Text(backend));
    item->setText(kScript, Text(task.Command));
    item->setIcon(kName, style()->standardIcon(QStyle::SP_FileIcon));
    names_.push_back(task.Name);
  }
  for (int column = 0; column < kScript; ++column) list_->resizeColumnToContents(column);
  SelectTasks(selected);
  // A scheduler that could not be read is named; the others' tasks still show.
  if (!listing.Problems.empty()) {
    QString text;
    for (const auto& problem : listing.Problems) text += Text(problem) + "\n";
    Message(text.trimmed());
  }
}

void TTaskListForm::SelectTasks(const std::vector<std::string>& names) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    item->setSelected(std::find(names.begin(), names.end(), item->text(kName).toStdString()) != names.end());
  }
}

std::vector<std::string> TTaskListForm::SelectedNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->isSelected()) names.push_back(list_->topLevelItem(i)->text(kName).toStdString());
  }
  return names;
}

void TTaskListForm::UpdateActions() {
  const size_t selected = SelectedNames().size();
  const bool idle = pending_ == 0;
  actNew_->setEnabled(idle);
  actRefresh_->setEnabled(idle);
  actRun_->setEnabled(idle && selected > 0);
  actDelete_->setEnabled(idle && selected > 0);
  actProperties_->setEnabled(idle && selected == 1);
}

void TTaskListForm::Message(const QString& text) {
  if (OnMessage) {
    OnMessage(text);
  } else {
    QMessageBox::warning(this, windowTitle(), text);
  }
}

bool TTaskListForm::Ask(const QString& text) {
  if (OnQuestion) return OnQuestion(text);
  return QMessageBox::warning(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void TTaskListForm::NewTask(const std::string& application) {
  if (pending_ > 0) {
    // The list (and with it the scheduler of new tasks) is still being read.
    Post({}, [this, application] { NewTask(application); });
    return;
  }
  if (chosenBackend_.empty()) return;
  TTaskWizard wizard(application, chosenBackend_, names_, this);
  wizard.OnMessage = OnMessage;
  wizard.OnQuestion = OnQuestion;
  const bool finished = OnWizard ? OnWizard(wizard) : wizard.exec() == QDialog::Accepted;
  if (!finished) return;
  const TScheduledTask task = wizard.Task();
  const bool replace = wizard.Replace();
  const std::string backend = chosenBackend_;
  Post(
      [task, replace, backend] {
        std::unique_ptr<TTaskScheduler> scheduler = NewTaskScheduler(backend);
        scheduler->CheckTrigger(task.Trigger);
        scheduler->Create(task, replace);
      },
      [this] { Refresh(); });
}

void TTaskListForm::RunSelected() {
  auto scripts = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
  const std::vector<std::string> names = SelectedNames();
  if (names.empty()) return;
  const std::string backend = backend_;
  Post(
      [scripts, names, backend] {
        for (const std::string& name : names) {
          for (const auto& scheduler : SchedulersFor(backend)) {
            if (std::optional<TScheduledTask> task = scheduler->Find(name)) {
              scripts->emplace_back(name, task->Command);
              break;
            }
          }
        }
      },
      [this, scripts] {
        for (const auto& [name, script] : *scripts) {
          if (!FileExists(script)) {
            Message(Text("task " + name + ": script not found: " + script));
            continue;
          }
          // A run lasts as long as its conversion: it goes on when this window closes.
          if (!QProcess::startDetached(Text(script), {})) {
            Message(Text("task " + name + ": " + script + " could not be started"));
            continue;
          }
          emit TaskStarted(Text(name));
        }
      });
}

void TTaskListForm::DeleteSelected() {
  std::vector<std::string> names = SelectedNames();
  if (names.empty() || !Ask("Are you sure you want to delete the selected task(s)?")) return;
  const std::string backend = backend_;
  Post(
      [names, backend] {
        // Last first; one that cannot be deleted does not keep the others.
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
          try {
            DeleteTask(*name, backend);
          } catch (const std::exception&) {
          }
        }
      },
      [this] { Refresh(); });
}

void TTaskListForm::ShowProperties() {
  const QList<QTreeWidgetItem*> items = list_->selectedItems();
  if (items.size() != 1) return;
  const QTreeWidgetItem* item = items.front();
  QString text;
  for (int column = 0; column < list_->columnCount(); ++column) {
    text += list_->headerItem()->text(column) + ": " + item->text(column) + "\n";
  }
  // The schedulers keep no more than the list shows; the task is changed by making it anew.
  QMessageBox box(QMessageBox::Information, QString("%1 Properties").arg(item->text(kName)), text.trimmed(),
                  QMessageBox::Ok, this);
  if (OnMessage) {
    OnMessage(box.windowTitle() + "\n" + box.text());
    return;
  }
  box.exec();
}

}  // namespace quarrow::ui
