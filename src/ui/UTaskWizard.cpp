#include "ui/UTaskWizard.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "batch/UTaskScheduler.h"
#include "ui/UQtText.h"

namespace quarrow::ui {

namespace {

QLabel* Title(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSize(font.pointSize() + 2);
  label->setFont(font);
  return label;
}

// The details page's part for each kind: 0 none, 1 daily, 2 weekly, 3 monthly.
int DetailsOf(TTriggerKind kind) {
  switch (kind) {
    case TTriggerKind::Daily: return 1;
    case TTriggerKind::Weekly: return 2;
    case TTriggerKind::MonthlyOnDays:
    case TTriggerKind::MonthlyOnWeekday: return 3;
    default: return 0;
  }
}

}  // namespace

const std::vector<std::pair<QString, TTriggerKind>>& TTaskWizard::ScheduleKinds() {
  static const std::vector<std::pair<QString, TTriggerKind>> kinds{
      {"One time only", TTriggerKind::Once},         {"Daily", TTriggerKind::Daily},
      {"Weekly", TTriggerKind::Weekly},              {"Monthly", TTriggerKind::MonthlyOnDays},
      {"Wen my computer starts", TTriggerKind::AtStartup}, {"When I log on", TTriggerKind::AtLogon}};
  return kinds;
}

TTaskWizard::TTaskWizard(const std::string& application, const std::string& backend, std::vector<std::string> existing,
                         QWidget* parent)
    : QDialog(parent), scheduler_(NewTaskScheduler(backend)), existing_(std::move(existing)) {
  setWindowTitle("Scheduled task wizard");
  setObjectName("TTaskWizard");
  pages_ = new QStackedWidget(this);
  pages_->addWidget(CustomDataPage());
  pages_->addWidget(TaskNamePage());
  pages_->addWidget(TriggerDetailsPage());
  pages_->addWidget(FinishPage());

  back_ = new QPushButton("< &Back", this);
  back_->setObjectName("btnBack");
  next_ = new QPushButton("&Next >", this);
  next_->setObjectName("btnNext");
  next_->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);
  connect(back_, &QPushButton::clicked, this, &TTaskWizard::Back);
  connect(next_, &QPushButton::clicked, this, &TTaskWizard::Next);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(560, 420);
  application_->setText(Text(application));
  ShowPage(kCustomData);
}

TTaskWizard::~TTaskWizard() = default;

QWidget* TTaskWizard::CustomDataPage() {
  auto* page = new QWidget(this);
  application_ = new QLineEdit(page);
  application_->setObjectName("edtApplication");
  auto* browse = new QPushButton("Browse...", page);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString name = QFileDialog::getOpenFileName(this, "Application", application_->text(),
                                                      "Shell scripts (*.sh);;All Files (*)");
    if (!name.isEmpty()) application_->setText(name);
  });
  auto* row = new QHBoxLayout;
  row->addWidget(application_, 1);
  row->addWidget(browse);
  auto* note = new QLabel("The task runs this script as your user, in your home folder. A batch file made for a "
                          "session holds everything the run needs.", page);
  note->setWordWrap(true);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Title("Custom Data", page));
  layout->addWidget(new QLabel("Application", page));
  layout->addLayout(row);
  layout->addWidget(note);
  layout->addStretch(1);
  connect(application_, &QLineEdit::textChanged, this, &TTaskWizard::UpdateButtons);
  return page;
}

QWidget* TTaskWizard::TaskNamePage() {
  auto* page = new QWidget(this);
  name_ = new QLineEdit(page);
  name_->setObjectName("edtTaskName");
  kinds_ = new QListWidget(page);
  kinds_->setObjectName("lstScheduleKinds");
  for (const auto& kind : ScheduleKinds()) kinds_->addItem(kind.first);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Title("Task Name", page));
  layout->addWidget(new QLabel("Type a name for this task (letters, digits, \"-\", \"_\" and \".\"):", page));
  layout->addWidget(name_);
  layout->addWidget(new QLabel("Perform this task:", page));
  layout->addWidget(kinds_, 1);
  connect(name_, &QLineEdit::textChanged, this, &TTaskWizard::UpdateButtons);
  connect(kinds_, &QListWidget::currentRowChanged, this, &TTaskWizard::UpdateButtons);
  return page;
}

QWidget* TTaskWizard::TriggerDetailsPage() {
  auto* page = new QWidget(this);
  time_ = new QTimeEdit(QTime(2, 0), page);
  time_->setObjectName("edtStartTime");
  time_->setDisplayFormat("HH:mm");
  date_ = new QDateEdit(QDate::currentDate(), page);
  date_->setObjectName("edtStartDate");
  date_->setDisplayFormat("yyyy-MM-dd");
  date_->setCalendarPopup(true);
  dateLabel_ = new QLabel("Start date:", page);
  auto* when = new QFormLayout;
  when->addRow("Start time:", time_);
  when->addRow(dateLabel_, date_);

  details_ = new QStackedWidget(page);
  details_->addWidget(new QWidget(details_));

  auto* daily = new QGroupBox("Perform this task:", details_);
  everyDay_ = new QRadioButton("Every d&ay", daily);
  everyDay_->setChecked(true);
  everyNDays_ = new QRadioButton("&Every", daily);
  days_ = new QSpinBox(daily);
  days_->setRange(1, 255);
  auto* dailyRow = new QHBoxLayout;
  dailyRow->addWidget(everyNDays_);
  dailyRow->addWidget(days_);
  dailyRow->addWidget(new QLabel("days", daily));
  dailyRow->addStretch(1);
  auto* dailyLayout = new QVBoxLayout(daily);
  dailyLayout->addWidget(everyDay_);
  dailyLayout->addLayout(dailyRow);
  dailyLayout->addStretch(1);
  details_->addWidget(daily);

  auto* weekly = new QGroupBox("Perform this task:", details_);
  weeks_ = new QSpinBox(weekly);
  weeks_->setRange(1, 52);
  auto* weeksRow = new QHBoxLayout;
  weeksRow->addWidget(new QLabel("Every", weekly));
  weeksRow->addWidget(weeks_);
  weeksRow->addWidget(new QLabel("weeks", weekly));
  weeksRow->addStretch(1);
  auto* dayGrid = new QGridLayout;
  // Monday first, as the week is read; the bits stay Sunday 1 ... Saturday 64.
  weekdays_.resize(7);
  for (int i = 0; i < 7; ++i) {
    const int day = (i + 1) % 7;
    weekdays_[static_cast<size_t>(day)] = new QCheckBox(Text(WeekdayName(day)), weekly);
    dayGrid->addWidget(weekdays_[static_cast<size_t>(day)], i / 4, i % 4);
  }
  auto* weeklyLayout = new QVBoxLayout(weekly);
  weeklyLayout->addLayout(weeksRow);
  weeklyLayout->addWidget(new QLabel("Select the day(s) of the week below:", weekly));
  weeklyLayout->addLayout(dayGrid);
  weeklyLayout->addStretch(1);
  details_->addWidget(weekly);

  auto* monthly = new QGroupBox("Perform this task:", details_);
  dayOfMonth_ = new QRadioButton("&Day", monthly);
  dayOfMonth_->setChecked(true);
  dayOfMonthEdit_ = new QSpinBox(monthly);
  dayOfMonthEdit_->setRange(1, 31);
  weekdayOfMonth_ = new QRadioButton("T&he", monthly);
  weekOfMonth_ = new QComboBox(monthly);
  weekOfMonth_->addItems({"First", "Second", "Third", "Forth", "Last"});
  weekdayOfMonthBox_ = new QComboBox(monthly);
  for (int day = 0; day < 7; ++day) weekdayOfMonthBox_->addItem(Text(WeekdayName(day)));
  auto* monthGrid = new QGridLayout;
  months_.resize(12);
  for (int month = 0; month < 12; ++month) {
    months_[static_cast<size_t>(month)] = new QCheckBox(Text(MonthName(month)), monthly);
    months_[static_cast<size_t>(month)]->setChecked(true);
    monthGrid->addWidget(months_[static_cast<size_t>(month)], month / 4, month % 4);
  }
  auto* dayRow = new QHBoxLayout;
  dayRow->addWidget(dayOfMonth_);
  dayRow->addWidget(dayOfMonthEdit_);
  dayRow->addStretch(1);
  auto* weekdayRow = new QHBoxLayout;
  weekdayRow->addWidget(weekdayOfMonth_);
  weekdayRow->addWidget(weekOfMonth_);
  weekdayRow->addWidget(weekdayOfMonthBox_);
  weekdayRow->addStretch(1);
  auto* monthlyLayout = new QVBoxLayout(monthly);
  monthlyLayout->addLayout(dayRow);
  monthlyLayout->addLayout(weekdayRow);
  monthlyLayout->addWidget(new QLabel("Of the month(s):", monthly));
  monthlyLayout->addLayout(monthGrid);
  details_->addWidget(monthly);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Title("Trigger Details", page));
  layout->addLayout(when);
  layout->addWidget(details_, 1);
  return page;
}

QWidget* TTaskWizard::FinishPage() {
  auto* page = new QWidget(this);
  summary_ = new QLabel(page);
  summary_->setObjectName("lblSummary");
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Title("Finish", page));
  layout->addWidget(summary_);
  layout->addStretch(1);
  return page;
}

int TTaskWizard::CurrentPage() const { return pages_->currentIndex(); }

TTriggerKind TTaskWizard::Kind() const {
  const int row = kinds_->currentRow();
  if (row < 0) return TTriggerKind::Daily;
  const TTriggerKind kind = ScheduleKinds()[static_cast<size_t>(row)].second;
  if (kind == TTriggerKind::MonthlyOnDays && weekdayOfMonth_->isChecked()) return TTriggerKind::MonthlyOnWeekday;
  return kind;
}

TTaskTrigger TTaskWizard::Trigger() const {
  TTaskTrigger trigger;
  trigger.Kind = Kind();
  if (!trigger.HasTime()) return trigger;
  trigger.Hour = time_->time().hour();
  trigger.Minute = time_->time().minute();
  const bool dated = trigger.Kind == TTriggerKind::Once || trigger.Kind == TTriggerKind::Daily;
  // Weekly and monthly schedules begin today.
  trigger.Date = (dated ? date_->date() : QDate::currentDate()).toString("yyyy-MM-dd").toStdString();
  if (trigger.Kind == TTriggerKind::Daily && everyNDays_->isChecked()) trigger.Interval = days_->value();
  if (trigger.Kind == TTriggerKind::Weekly) trigger.Interval = weeks_->value();
  if (trigger.Kind == TTriggerKind::Weekly || trigger.Kind == TTriggerKind::MonthlyOnWeekday) {
    trigger.Weekdays = 0;
    if (trigger.Kind == TTriggerKind::Weekly) {
      for (int day = 0; day < 7; ++day) {
        if (weekdays_[static_cast<size_t>(day)]->isChecked()) trigger.Weekdays |= 1u << day;
      }
    } else {
      trigger.Weekdays = 1u << weekdayOfMonthBox_->currentIndex();
      trigger.WeekOfMonth = weekOfMonth_->currentIndex() + 1;
    }
  }
  if (trigger.Kind == TTriggerKind::MonthlyOnDays || trigger.Kind == TTriggerKind::MonthlyOnWeekday) {
    trigger.Months = 0;
    for (int month = 0; month < 12; ++month) {
      if (months_[static_cast<size_t>(month)]->isChecked()) trigger.Months |= 1u << month;
    }
    if (trigger.Kind == TTriggerKind::MonthlyOnDays) trigger.Days = 1u << (dayOfMonthEdit_->value() - 1);
  }
  return trigger;
}

TScheduledTask TTaskWizard::Task() const {
  TScheduledTask task;
  task.Name = name_->text().trimmed().toStdString();
  const std::string application = application_->text().trimmed().toStdString();
  task.Command = application.empty() ? application : std::filesystem::absolute(application).lexically_normal().string();
  task.Trigger = Trigger();
  return task;
}

void TTaskWizard::ShowPage(int page) {
  pages_->setCurrentIndex(page);
  if (page == kTriggerDetails) {
    const TTriggerKind kind = Kind();
    details_->setCurrentIndex(DetailsOf(kind));
    const bool dated = kind == TTriggerKind::Once || kind == TTriggerKind::Daily;
    dateLabel_->setVisible(dated);
    date_->setVisible(dated);
  }
  if (page == kFinish) {
    const TScheduledTask task = Task();
    summary_->setText("You have successfully scheduled the following task:\n\n    " + Text(task.Name) + "\n\n" +
                      Text(scheduler_->BackendName()) + " will perform this task:\n\n    " +
                      Text(DescribeTrigger(task.Trigger)) + "\n\nIt runs:\n\n    " + Text(task.Command));
  }
  UpdateButtons();
}

void TTaskWizard::UpdateButtons() {
  const int page = CurrentPage();
  back_->setEnabled(page > kCustomData);
  next_->setText(page == kFinish ? "&Finish" : "&Next >");
  bool enabled = true;
  if (page == kCustomData) enabled = !application_->text().trimmed().isEmpty();
  if (page == kTaskName) enabled = kinds_->currentRow() >= 0 && !name_->text().trimmed().isEmpty();
  next_->setEnabled(enabled);
}

void TTaskWizard::Message(const QString& text) {
  if (OnMessage) {
    OnMessage(text);
  } else {
    QMessageBox::warning(this, windowTitle(), text);
  }
}

QString TTaskWizard::PageProblem() {
  const int page = CurrentPage();
  if (page == kCustomData) {
    const QFileInfo file(application_->text().trimmed());
    if (!file.isFile() || !file.isExecutable()) {
      return "The task can only run a program or script that exists and may be executed: " + application_->text();
    }
    return {};
  }
  const TScheduledTask task = Task();
  if (page == kTaskName) {
    try {
      CheckTaskName(task.Name);
    } catch (const std::invalid_argument& error) {
      return error.what();
    }
  }
  if (page == kTriggerDetails) {
    if (task.Trigger.Kind == TTriggerKind::Weekly && task.Trigger.Weekdays == 0) return "Please select at least one day of the week.";
    const bool monthly = task.Trigger.Kind == TTriggerKind::MonthlyOnDays || task.Trigger.Kind == TTriggerKind::MonthlyOnWeekday;
    if (monthly && task.Trigger.Months == 0) return "Please select at least one month.";
    if (task.Trigger.Kind == TTriggerKind::Once && QDateTime(date_->date(), time_->time()) <= QDateTime::currentDateTime()) {
      return "That time has passed: choose a start time to come.";
    }
  }
  // The schedule is complete after the details page, or after the name page for the kinds that
  // have no details.
  if (page == kTriggerDetails || (page == kTaskName && DetailsOf(task.Trigger.Kind) == 0 && task.Trigger.Kind != TTriggerKind::Once)) {
    try {
      scheduler_->CheckTrigger(task.Trigger);
    } catch (const std::invalid_argument& error) {
      return error.what();
    }
  }
  return {};
}

void TTaskWizard::Next() {
  const int page = CurrentPage();
  if (page == kFinish) {
    accept();
    return;
  }
  if (const QString problem = PageProblem(); !problem.isEmpty()) {
    Message(problem);
    return;
  }
  if (page == kTaskName) {
    const std::string name = name_->text().trimmed().toStdString();
    replace_ = false;
    if (std::find(existing_.begin(), existing_.end(), name) != existing_.end()) {
      const QString question = "A task with the name " + Text(name) + " already exists.  Do you want to replace it?";
      const bool yes = OnQuestion ? OnQuestion(question)
                                  : QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
                                        QMessageBox::Yes;
      if (!yes) return;
      replace_ = true;
    }
    const TTriggerKind kind = Kind();
    ShowPage(DetailsOf(kind) == 0 && kind != TTriggerKind::Once ? kFinish : kTriggerDetails);
    return;
  }
  ShowPage(page + 1);
}

void TTaskWizard::Back() {
  const int page = CurrentPage();
  if (page == kCustomData) return;
  const TTriggerKind kind = Kind();
  if (page == kFinish && DetailsOf(kind) == 0 && kind != TTriggerKind::Once) {
    ShowPage(kTaskName);
    return;
  }
  ShowPage(page - 1);
}

}  // namespace quarrow::ui
