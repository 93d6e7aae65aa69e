#pragma once
// "Scheduled task wizard": the script a new task runs, its name and kind of schedule, the
// schedule's details and a last look, one page at a time. It only describes the task; the task
// list hands it to the scheduler. Schedules the chosen scheduler cannot keep are refused on the
// page that completes them, in the scheduler's own words.
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/UScheduledTask.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

namespace quarrow {
class TTaskScheduler;
}

namespace quarrow::ui {

class TTaskWizard : public QDialog {
  Q_OBJECT

 public:
  enum Page { kCustomData = 0, kTaskName = 1, kTriggerDetails = 2, kFinish = 3 };
  // The schedule kinds in the order of the list; the scheduler's trigger kinds.
  static const std::vector<std::pair<QString, TTriggerKind>>& ScheduleKinds();

  // `application`: the script the task runs; `backend`: the scheduler that will keep the task
  // ("cron" or "systemd"); `existing`: the names of the tasks it holds already.
  TTaskWizard(const std::string& application, const std::string& backend, std::vector<std::string> existing,
              QWidget* parent = nullptr);
  ~TTaskWizard() override;

  int CurrentPage() const;
  void Next();
  void Back();

  // The task as described; its Command is the application's absolute path.
  TScheduledTask Task() const;
  // Whether the user agreed to replace a task of the same name.
  bool Replace() const { return replace_; }

  QLineEdit* ApplicationEdit() const { return application_; }
  QLineEdit* NameEdit() const { return name_; }
  QListWidget* KindList() const { return kinds_; }
  QTimeEdit* TimeEdit() const { return time_; }
  QDateEdit* DateEdit() const { return date_; }
  QRadioButton* EveryDayButton() const { return everyDay_; }
  QRadioButton* EveryNDaysButton() const { return everyNDays_; }
  QSpinBox* DaysEdit() const { return days_; }
  QSpinBox* WeeksEdit() const { return weeks_; }
  QCheckBox* WeekdayBox(int day) const { return weekdays_[static_cast<size_t>(day)]; }  // 0 Sunday
  QRadioButton* DayOfMonthButton() const { return dayOfMonth_; }
  QSpinBox* DayOfMonthEdit() const { return dayOfMonthEdit_; }
  QRadioButton* WeekdayOfMonthButton() const { return weekdayOfMonth_; }
  QComboBox* WeekOfMonthBox() const { return weekOfMonth_; }
  QComboBox* WeekdayOfMonthBox() const { return weekdayOfMonthBox_; }
  QCheckBox* MonthBox(int month) const { return months_[static_cast<size_t>(month)]; }  // 0 January
  QLabel* SummaryLabel() const { return summary_; }
  QPushButton* BackButton() const { return back_; }
  QPushButton* NextButton() const { return next_; }

  // Shows a message; a test may take them instead.
  std::function<void(const QString&)> OnMessage;
  // Asks a Yes/No question; a test may answer instead.
  std::function<bool(const QString&)> OnQuestion;

 private:
  QWidget* CustomDataPage();
  QWidget* TaskNamePage();
  QWidget* TriggerDetailsPage();
  QWidget* FinishPage();
  void ShowPage(int page);
  void UpdateButtons();
  TTriggerKind Kind() const;
  TTaskTrigger Trigger() const;
  // The first fault of the current page in the user's words; empty when Next may go on.
  QString PageProblem();
  void Message(const QString& text);

  std::unique_ptr<TTaskScheduler> scheduler_;
  std::vector<std::string> existing_;
  bool replace_ = false;
  QStackedWidget* pages_ = nullptr;
  QLineEdit* application_ = nullptr;
  QLineEdit* name_ = nullptr;
  QListWidget* kinds_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QDateEdit* date_ = nullptr;
  QLabel* dateLabel_ = nullptr;
  QStackedWidget* details_ = nullptr;
  QRadioButton* everyDay_ = nullptr;
  QRadioButton* everyNDays_ = nullptr;
  QSpinBox* days_ = nullptr;
  QSpinBox* weeks_ = nullptr;
  std::vector<QCheckBox*> weekdays_;
  QRadioButton* dayOfMonth_ = nullptr;
  QSpinBox* dayOfMonthEdit_ = nullptr;
  QRadioButton* weekdayOfMonth_ = nullptr;
  QComboBox* weekOfMonth_ = nullptr;
  QComboBox* weekdayOfMonthBox_ = nullptr;
  std::vector<QCheckBox*> months_;
  QLabel* summary_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
};

}  // namespace quarrow::ui
