// The task list and its new-task wizard over stand-ins for crontab and systemctl: a task added,
// listed with what cron cannot tell shown as unknown, run and deleted; the schedules a backend
// cannot keep refused in its own words; a taken name replaced only when the user agrees.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QTreeWidget>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/UClassRegistrations.h"
#include "db/UDBObjectFactory.h"
#include "platform/FileSystem.h"
#include "support/FakeSchedulerPrograms.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "ui/UMainForm.h"
#include "ui/UTaskListForm.h"
#include "ui/UTaskWizard.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

class SchedulerFormTest : public ::testing::Test {
 protected:
  SchedulerFormTest()
      : crontab(test::WriteFakeCrontab(dir)),
        systemctl(test::WriteFakeSystemctl(dir)),
        env({{"QUARROW_CRONTAB", crontab.program}, {"QUARROW_SYSTEMCTL", systemctl.program}}) {
    test::UiApplication();
    // A script that leaves a mark where it ran.
    test::WriteBytes(script, "#!/bin/sh\necho ran > '" + dir.File("ran.txt") + "'\n");
    ::chmod(script.c_str(), 0755);
  }

  std::string Crontab() const { return TryReadFileBytes(crontab.table).value_or(""); }

  std::unique_ptr<TTaskListForm> NewForm(const std::string& backend = "cron") {
    auto form = std::make_unique<TTaskListForm>(nullptr, backend);
    form->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
    EXPECT_TRUE(test::WaitFor([&] { return !form->Busy(); }));
    return form;
  }

  std::unique_ptr<TTaskWizard> NewWizard(const std::string& backend, std::vector<std::string> taken = {}) {
    auto wizard = std::make_unique<TTaskWizard>(script, backend, std::move(taken));
    wizard->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
    return wizard;
  }

  // The name page filled with `name` and the schedule kind of that caption.
  static void NameAndKind(TTaskWizard& wizard, const QString& name, const QString& kind) {
    if (wizard.CurrentPage() == TTaskWizard::kCustomData) wizard.Next();
    wizard.NameEdit()->setText(name);
    const QList<QListWidgetItem*> items = wizard.KindList()->findItems(kind, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << kind.toStdString();
    wizard.KindList()->setCurrentItem(items.front());
  }

  static QStringList Column(const TTaskListForm& form, int column) {
    QStringList texts;
    for (int i = 0; i < form.List()->topLevelItemCount(); ++i) texts << form.List()->topLevelItem(i)->text(column);
    return texts;
  }

  test::TempDir dir;
  test::FakeCrontab crontab;
  test::FakeSystemctl systemctl;
  test::ScopedEnvironment env;
  std::string script = dir.File("nightly.sh");
  std::vector<std::string> messages;
};

TEST_F(SchedulerFormTest, AddsListsRunsAndDeletesATaskThroughTheCrontab) {
  test::WriteBytes(crontab.table, "MAILTO=ops\n");
  auto form = NewForm();
  EXPECT_EQ(form->windowTitle(), "Task Scheduler");
  EXPECT_TRUE(form->HeaderLabel()->text().startsWith(" Scheduled tasks on "));
  EXPECT_EQ(form->List()->topLevelItemCount(), 0);
  EXPECT_FALSE(form->RunAction()->isEnabled());
  EXPECT_FALSE(form->DeleteAction()->isEnabled());

  form->OnWizard = [&](TTaskWizard& wizard) {
    EXPECT_EQ(wizard.ApplicationEdit()->text().toStdString(), script) << "the script to schedule, prefilled";
    NameAndKind(wizard, "nightly", "Daily");
    wizard.Next();
    EXPECT_EQ(wizard.CurrentPage(), TTaskWizard::kTriggerDetails);
    wizard.TimeEdit()->setTime(QTime(2, 30));
    wizard.Next();
    EXPECT_EQ(wizard.CurrentPage(), TTaskWizard::kFinish);
    EXPECT_EQ(wizard.NextButton()->text(), "&Finish");
    EXPECT_NE(wizard.SummaryLabel()->text().indexOf("cron will perform this task:\n\n    every day at 02:30"), -1)
        << wizard.SummaryLabel()->text().toStdString();
    return true;
  };
  form->StartNewTask(script);
  form->show();
  ASSERT_TRUE(test::WaitFor([&] { return form->List()->topLevelItemCount() == 1 && !form->Busy(); }));
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(Crontab(), "MAILTO=ops\n# quarrow:nightly every day at 02:30\n30 2 * * * '" + script + "'\n");
  EXPECT_EQ(Column(*form, TTaskListForm::kName), QStringList{"nightly"});
  EXPECT_EQ(Column(*form, TTaskListForm::kSchedule), QStringList{"every day at 02:30"});
  // cron keeps no run times: said, not guessed.
  EXPECT_EQ(Column(*form, TTaskListForm::kNextRun), QStringList{"unknown"});
  EXPECT_EQ(Column(*form, TTaskListForm::kLastRun), QStringList{"unknown"});
  EXPECT_EQ(Column(*form, TTaskListForm::kScheduler), QStringList{"cron"});
  EXPECT_EQ(Column(*form, TTaskListForm::kScript), QStringList{QString::fromStdString(script)});

  form->SelectTasks({"nightly"});
  EXPECT_TRUE(form->RunAction()->isEnabled());
  EXPECT_TRUE(form->PropertiesAction()->isEnabled());
  QStringList started;
  QObject::connect(form.get(), &TTaskListForm::TaskStarted, [&](const QString& name) { started << name; });
  form->RunAction()->trigger();
  ASSERT_TRUE(test::WaitFor([&] { return FileExists(dir.File("ran.txt")); }));
  EXPECT_EQ(started, QStringList{"nightly"});

  std::vector<std::string> questions;
  bool answer = false;
  form->OnQuestion = [&](const QString& text) { return questions.push_back(text.toStdString()), answer; };
  form->DeleteAction()->trigger();
  ASSERT_TRUE(test::WaitFor([&] { return !form->Busy(); }));
  EXPECT_EQ(questions, std::vector<std::string>{"Are you sure you want to delete the selected task(s)?"});
  EXPECT_EQ(form->List()->topLevelItemCount(), 1) << "No keeps the task";
  answer = true;
  form->SelectTasks({"nightly"});
  form->DeleteAction()->trigger();
  ASSERT_TRUE(test::WaitFor([&] { return !form->Busy() && form->List()->topLevelItemCount() == 0; }));
  EXPECT_EQ(Crontab(), "MAILTO=ops\n");
  EXPECT_TRUE(FileExists(script)) << "a script the user chose stays";
}

TEST_F(SchedulerFormTest, SchedulesABackendCannotKeepAreRefusedInItsOwnWords) {
  struct Case {
    const char* what;
    std::string backend;
    QString kind;
    std::function<void(TTaskWizard&)> details;  // on the details page; nullptr: the kind has none
    std::string message;                        // empty: reaches the last page
  };
  const auto pastTomorrow = [](TTaskWizard& w) { w.DateEdit()->setDate(QDate::currentDate().addDays(2)); };
  const std::vector<Case> cases = {
      {"once by cron", "cron", "One time only", pastTomorrow, "cron cannot run a task once on a date"},
      {"once by systemd", "systemd", "One time only", pastTomorrow, ""},
      {"once in the past", "systemd", "One time only", [](TTaskWizard& w) { w.DateEdit()->setDate(QDate(2020, 1, 1)); },
       "That time has passed: choose a start time to come."},
      {"logon by cron", "cron", "When I log on", nullptr, "cron cannot run a task at logon"},
      {"logon by systemd", "systemd", "When I log on", nullptr, ""},
      {"start-up by cron", "cron", "Wen my computer starts", nullptr, ""},
      {"every 3 days by cron", "cron", "Daily",
       [](TTaskWizard& w) { w.EveryNDaysButton()->setChecked(true); w.DaysEdit()->setValue(3); },
       "cron cannot run a task every 3 days"},
      {"a week without a day", "systemd", "Weekly", [](TTaskWizard&) {}, "Please select at least one day of the week."},
      {"a week with Friday", "cron", "Weekly", [](TTaskWizard& w) { w.WeekdayBox(5)->setChecked(true); }, ""},
      {"a year without months", "cron", "Monthly",
       [](TTaskWizard& w) { for (int m = 0; m < 12; ++m) w.MonthBox(m)->setChecked(false); },
       "Please select at least one month."},
      {"the last Sunday by cron", "cron", "Monthly", [](TTaskWizard& w) { w.WeekdayOfMonthButton()->setChecked(true); },
       "cron cannot run a task on the nth weekday"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    auto wizard = NewWizard(c.backend);
    NameAndKind(*wizard, "job", c.kind);
    wizard->Next();
    if (c.details) {
      ASSERT_EQ(wizard->CurrentPage(), TTaskWizard::kTriggerDetails);
      c.details(*wizard);
      wizard->Next();
    }
    if (c.message.empty()) {
      EXPECT_EQ(wizard->CurrentPage(), TTaskWizard::kFinish);
      EXPECT_TRUE(messages.empty()) << messages[0];
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].substr(0, c.message.size()), c.message);
    EXPECT_NE(wizard->CurrentPage(), TTaskWizard::kFinish) << "the page stays";
  }
}

TEST_F(SchedulerFormTest, TheWizardChecksWhatItRunsAndItsNameAndAsksBeforeReplacing) {
  auto wizard = NewWizard("cron", {"nightly"});
  EXPECT_EQ(wizard->windowTitle(), "Scheduled task wizard");
  EXPECT_FALSE(wizard->BackButton()->isEnabled());
  wizard->ApplicationEdit()->setText(QString::fromStdString(dir.File("missing.sh")));
  wizard->Next();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(wizard->CurrentPage(), TTaskWizard::kCustomData);
  wizard->ApplicationEdit()->setText(QString::fromStdString(script));
  wizard->Next();
  ASSERT_EQ(wizard->CurrentPage(), TTaskWizard::kTaskName);
  EXPECT_FALSE(wizard->NextButton()->isEnabled()) << "no name, no kind";
  NameAndKind(*wizard, "a/b", "Daily");
  EXPECT_TRUE(wizard->NextButton()->isEnabled());
  messages.clear();
  wizard->Next();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("task name a/b"), std::string::npos) << messages[0];

  std::vector<std::string> questions;
  bool answer = false;
  wizard->OnQuestion = [&](const QString& text) { return questions.push_back(text.toStdString()), answer; };
  wizard->NameEdit()->setText("nightly");
  wizard->Next();
  EXPECT_EQ(questions, std::vector<std::string>{"A task with the name nightly already exists.  Do you want to replace it?"});
  EXPECT_EQ(wizard->CurrentPage(), TTaskWizard::kTaskName) << "No stays on the page";
  answer = true;
  wizard->Next();
  EXPECT_EQ(wizard->CurrentPage(), TTaskWizard::kTriggerDetails);
  EXPECT_TRUE(wizard->Replace());
  wizard->Back();
  EXPECT_EQ(wizard->CurrentPage(), TTaskWizard::kTaskName);
  const TScheduledTask task = wizard->Task();
  EXPECT_EQ(task.Name, "nightly");
  EXPECT_EQ(task.Command, script);
  EXPECT_EQ(task.Trigger.Kind, TTriggerKind::Daily);
}

TEST_F(SchedulerFormTest, ReplacingATaskKeepsItsNameAndReplacesItsSchedule) {
  test::WriteBytes(crontab.table, "# quarrow:nightly every day at 01:00\n0 1 * * * '" + script + "'\n");
  auto form = NewForm();
  ASSERT_EQ(form->List()->topLevelItemCount(), 1);
  form->OnWizard = [&](TTaskWizard& wizard) {
    wizard.OnQuestion = [](const QString&) { return true; };
    NameAndKind(wizard, "nightly", "Weekly");
    wizard.Next();
    wizard.WeekdayBox(1)->setChecked(true);
    wizard.TimeEdit()->setTime(QTime(6, 15));
    wizard.Next();
    return wizard.CurrentPage() == TTaskWizard::kFinish;
  };
  form->NewTask(script);
  ASSERT_TRUE(test::WaitFor([&] { return !form->Busy() && Column(*form, TTaskListForm::kSchedule) ==
                                                               QStringList{"every week on Monday at 06:15"}; }));
  EXPECT_EQ(Crontab(), "# quarrow:nightly every week on Monday at 06:15\n15 6 * * 1 '" + script + "'\n");
}

TEST_F(SchedulerFormTest, TheToolsMenuOffersBatchFilesAfterLogonAndTheTaskListAlways) {
  RegisterProgramClasses();
  TDBObjectFactory source("Sqlite");
  TDBObjectFactory target("MsSql");
  TMainForm window(source, target);
  QMenu* tools = nullptr;
  for (QAction* menu : window.menuBar()->actions()) {
    if (menu->text() == "&Tools") tools = menu->menu();
  }
  ASSERT_NE(tools, nullptr);
  ASSERT_EQ(tools->actions().size(), 2);
  EXPECT_EQ(tools->actions()[0], window.CreateBatchFileAction());
  EXPECT_EQ(tools->actions()[1], window.ScheduledTasksAction());
  EXPECT_EQ(window.CreateBatchFileAction()->text(), "Create Batch File");
  EXPECT_EQ(window.ScheduledTasksAction()->text(), "Scheduled Tasks");
  EXPECT_FALSE(window.CreateBatchFileAction()->isEnabled()) << "it stores the logons: not before there are any";
  EXPECT_TRUE(window.ScheduledTasksAction()->isEnabled());
}

}  // namespace
}  // namespace quarrow::ui
