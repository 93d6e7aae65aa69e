#include "ui/UConvertWizard.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>
#include <filesystem>
#include <stdexcept>

#include "base/ULog.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "engine/UDBConvertObjectFactory.h"
#include "engine/UDBImportSettings.h"
#include "engine/UDBReadSettings.h"
#include "engine/URunContext.h"
#include "session/UConvertSession.h"
#include "session/UDBToDBSessionObjectFactory.h"
#include "session/UTableDestOptions.h"
#include "session/UTableSourceOptions.h"
#include "ui/UGuiConversionRun.h"
#include "ui/UOpenQueryDlg.h"
#include "ui/UOpenTableDlg.h"
#include "ui/UOutputDlg.h"
#include "ui/UPreviewSummaryDlg.h"
#include "ui/UQueued.h"
#include "ui/USerialWorker.h"
#include "ui/USessionSaveDlg.h"
#include "ui/USetTableDlg.h"
#include "ui/UWizardDlg.h"

namespace quarrow::ui {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TConvertWizard::TConvertWizard(const std::string& convertType, TDBObjectFactory& source, TDBObjectFactory& target,
                               QWidget* parent)
    : QDialog(parent), source_(source), target_(target), convertType_(convertType) {
  factory_ = TDBToDBSessionObjectFactory::Create();
  sourceConvert_ = std::make_unique<TDBConvertObjectFactory>();
  targetConvert_ = std::make_unique<TDBConvertObjectFactory>();
  sourceConvert_->SetConnection(&source_.GetConnection());
  targetConvert_->SetConnection(&target_.GetConnection());
  context_ = std::make_unique<TRunContext>(TDatabaseSides{&source_, &target_, sourceConvert_.get(), targetConvert_.get()},
                                           TLoadSettings::From(TDBImportSettings::Instance(), TDBReadSettings::Instance()),
                                           TLog::Global());
  session_ = factory_->NewSession(TConvertTypeOptions::CreateForConvertType(convertType));
  if (!Supports(convertType)) throw std::runtime_error("The wizard of " + convertType + " is not available yet");
  // The models take in what they read of the databases when bound; nothing is read before a
  // table is chosen, so binding here reads nothing but the default schemas' names.
  session_->SetRunContext(context_.get());
  session_->Section = "Load";
  NameDatabases();
  run_ = std::make_unique<TGuiConversionRun>(source_, target_);
  worker_ = std::make_unique<TSerialWorker>();

  setWindowTitle("Quarrow");
  setMinimumSize(860, 600);
  stepBar_ = new QListWidget(this);
  stepBar_->setObjectName("lstSteps");
  stepBar_->setFixedWidth(170);
  stepBar_->setSelectionMode(QAbstractItemView::SingleSelection);
  stepBar_->setFocusPolicy(Qt::NoFocus);
  stepBar_->setEnabled(false);
  stack_ = new QStackedWidget(this);
  problem_ = new QLabel(this);
  problem_->setObjectName("lblProblem");
  problem_->setStyleSheet("color: #a00000");
  back_ = new QPushButton("Back", this);
  back_->setObjectName("btnBack");
  next_ = new QPushButton("Next", this);
  next_->setObjectName("btnNext");
  next_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("btnCancel");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(problem_, 1);
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addWidget(cancel_);
  auto* right = new QVBoxLayout;
  right->addWidget(stack_, 1);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(stepBar_);
  layout->addLayout(right, 1);

  connect(back_, &QPushButton::clicked, this, &TConvertWizard::Back);
  connect(next_, &QPushButton::clicked, this, &TConvertWizard::Next);
  connect(cancel_, &QPushButton::clicked, this, &QWidget::close);

  CreatePages();
  FillSteps();
  for (TWizardDlg* page : pages_) {
    if (page != convertPage_) mapper_.Add(page);
    connect(page, &TWizardDlg::Changed, this, &TConvertWizard::UpdateButtons);
  }
}

TConvertWizard::~TConvertWizard() {
  run_->Stop();
  worker_.reset();
}

std::string TConvertWizard::ConvertTypeOfSessionFile(const std::string& path) {
  if (auto options = TConvertTypeOptions::CreateFromSessionFile(path)) return options->ConvertType;
  return TDBToDBSessionObjectFactory::Create()->ConvertTypeOfExtension(std::filesystem::path(path).extension().string());
}

bool TConvertWizard::Supports(const std::string& convertType) {
  return convertType == "TableToTable" || convertType == "QueryToTable";
}

std::unique_ptr<TWizardDlg> TConvertWizard::NewWizardDialog(TConvertWizard& wizard, const std::string& itemType,
                                                            const std::string& dlgType) {
  if (dlgType == "Source" && itemType == "Table") return std::make_unique<TOpenTableDlg>(wizard);
  if (dlgType == "Source" && itemType == "Query") return std::make_unique<TOpenQueryDlg>(wizard);
  if (dlgType == "Dest" && itemType == "Table") return std::make_unique<TSetTableDlg>(wizard);
  if (dlgType == "Summary" && itemType == "Table") return std::make_unique<TPreviewSummaryDlg>(wizard);
  if (dlgType == "Convert" && itemType.find("Set") == std::string::npos) return std::make_unique<TOutputDlg>(wizard);
  throw std::runtime_error("Error ItemType/DlgType: " + itemType + "/" + dlgType);
}

void TConvertWizard::CreatePages() {
  const TConvertTypeOptions& types = session_->ConvertTypeOptions();
  std::vector<std::unique_ptr<TWizardDlg>> made;
  made.push_back(NewWizardDialog(*this, types.SourceType, "Source"));
  made.push_back(NewWizardDialog(*this, types.DestType, "Dest"));
  made.push_back(NewWizardDialog(*this, types.DestType, "Summary"));
  made.push_back(NewWizardDialog(*this, types.SourceType, "Convert"));
  for (auto& page : made) {
    pages_.push_back(page.get());
    stack_->addWidget(page.release());
  }
  convertPage_ = static_cast<TOutputDlg*>(pages_.back());
  // A change of the source reaches the destination page, which maps the columns again.
  if (auto* destPage = dynamic_cast<TSetTableDlg*>(pages_[1])) {
    connect(pages_[0], &TWizardDlg::SourceChanged, destPage, &TSetTableDlg::SourceChanged);
  }
  connect(convertPage_, &TOutputDlg::StopWanted, this, [this] {
    run_->Stop();
    setWindowTitle("QuarrowConvert Stop");
  });
  connect(convertPage_, &TOutputDlg::CloseWanted, this, &QWidget::close);
  connect(convertPage_, &TOutputDlg::SaveSessionWanted, this, [this] {
    const QString problem = mapper_.ValidateAll();
    if (!problem.isEmpty()) {
      ShowMessage(problem);
      return;
    }
    if (SaveAll()) SaveSessionInteractive();
  });
}

void TConvertWizard::FillSteps() {
  steps_ = {{"Source", "Open Source"}, {"Target", "Set Target"}, {"Summary", "Summary"}, {"Convert", "Convert Data"}};
  for (const auto& [name, description] : steps_) {
    auto* item = new QListWidgetItem(Text(name) + "\n" + Text(description), stepBar_);
    item->setSizeHint(QSize(150, 48));
  }
}

void TConvertWizard::NameDatabases() {
  // The summary says which databases the tables are in, as the logons describe them.
  if (auto* options = dynamic_cast<TTableSourceOptions*>(&session_->SourceSetOptions().SourceOptions())) {
    options->SourceLogonDescription = source_.GetLogon().GetConnectionDescription();
  }
  if (auto* options = dynamic_cast<TTableDestOptions*>(&session_->DestSetOptions().DestOptions())) {
    options->TargetLogonDescription = target_.GetLogon().GetConnectionDescription();
  }
}

int TConvertWizard::CurrentIndex() const { return stack_->currentIndex(); }

void TConvertWizard::ShowPage(int index) {
  TWizardDlg* page = Page(index);
  page->Entered();
  stack_->setCurrentIndex(index);
  stepBar_->setCurrentRow(index);
  setWindowTitle(Text(steps_[static_cast<size_t>(index)].first));
  UpdateButtons();
}

void TConvertWizard::RunNew() {
  ShowPage(0);
  show();
}

void TConvertWizard::RunSessionFile(const std::string& path) {
  TLog::Global().Info("Load session file: " + path);
  show();
  ShowPage(0);
  auto loaded = std::make_shared<std::unique_ptr<TConvertSession>>();
  auto error = std::make_shared<std::string>();
  ++busy_;
  UpdateButtons();
  worker_->Post([this, path, loaded, error] {
    try {
      *loaded = factory_->LoadSession(path, context_.get());
    } catch (const std::exception& e) {
      *error = e.what();
    }
    RunOnObjectThread(this, [this, path, loaded, error] {
      --busy_;
      if (loaded->get() == nullptr) {
        ShowMessage(Text(*error));
        closeAllowed_ = true;
        close();
        return;
      }
      if ((*loaded)->ConvertTypeOptions().ConvertType != convertType_) {
        ShowMessage(Text(path + " is a " + (*loaded)->ConvertTypeOptions().ConvertType + " session, not " + convertType_));
        closeAllowed_ = true;
        close();
        return;
      }
      session_ = std::move(*loaded);
      if (session_->Section.empty()) session_->Section = "Load";
      NameDatabases();
      try {
        mapper_.LoadAll();
      } catch (const std::exception& e) {
        ShowMessage(e.what());
        closeAllowed_ = true;
        close();
        return;
      }
      ShowPage(2);
    });
  });
}

void TConvertWizard::Post(std::function<void()> job, std::function<void()> done) {
  ++busy_;
  UpdateButtons();
  worker_->Post([this, job = std::move(job), done = std::move(done)] {
    std::string error;
    try {
      job();
    } catch (const std::exception& e) {
      error = e.what();
      if (error.empty()) error = "The database could not be read";
    }
    RunOnObjectThread(this, [this, done, error] {
      --busy_;
      if (!error.empty()) ShowMessage(Text(error));
      if (done) done();
      UpdateButtons();
    });
  });
}

void TConvertWizard::ShowMessage(const QString& text) {
  if (OnMessage) {
    OnMessage(text);
    return;
  }
  QMessageBox::warning(this, "Quarrow", text);
}

void TConvertWizard::UpdateButtons() {
  const int index = CurrentIndex();
  if (index < 0) return;
  TWizardDlg* page = Page(index);
  const bool convertPage = page == convertPage_;
  const bool running = run_->Running();
  const QString problem = Busy() ? QString() : page->Problem();
  problem_->setText(problem);
  back_->setVisible(page->HasBack() && !convertPage);
  next_->setVisible(!convertPage);
  cancel_->setVisible(!convertPage);
  back_->setEnabled(!Busy() && index > 0);
  next_->setEnabled(!Busy() && !running && problem.isEmpty());
  cancel_->setEnabled(!running);
}

void TConvertWizard::Back() {
  const int index = CurrentIndex();
  if (index <= 0 || Busy()) return;
  ShowPage(index - 1);
}

void TConvertWizard::Next() {
  const int index = CurrentIndex();
  if (Busy() || index + 1 >= PageCount()) return;
  TWizardDlg* page = Page(index);
  const QString problem = page->Problem();
  if (!problem.isEmpty()) {
    ShowMessage(problem);
    return;
  }
  try {
    page->SaveSessionOptions();
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    return;
  }
  page->Leave([this, index] {
    if (CurrentIndex() != index) return;
    if (Page(index + 1) == convertPage_) {
      StartConversion();
      return;
    }
    ShowPage(index + 1);
  });
}

bool TConvertWizard::SaveAll() {
  try {
    mapper_.SaveAll();
    return true;
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    return false;
  }
}

void TConvertWizard::StartConversion() {
  ShowPage(PageCount() - 1);
  if (!SaveAll()) {
    convertPage_->AfterConvert(false);
    return;
  }
  convertPage_->BeforeConvert();
  UpdateButtons();
  run_->Start(*session_, *worker_, [this](bool ok) {
    RunOnObjectThread(this, [this, ok] {
      convertPage_->AfterConvert(ok);
      UpdateButtons();
      emit ConversionEnded(ok);
    });
  });
}

bool TConvertWizard::SaveSessionAs(const std::string& path) {
  try {
    session_->SaveToFile(path);
    session_->FileName = path;
    return true;
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    return false;
  }
}

bool TConvertWizard::SaveSessionInteractive() {
  std::string path;
  if (OnChooseSessionFile) {
    path = OnChooseSessionFile(*this);
  } else {
    TSessionSaveDlg dialog(*session_, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    path = dialog.FileName();
  }
  if (path.empty()) return false;
  return SaveSessionAs(path);
}

bool TConvertWizard::CloseQuery() {
  if (run_->Running()) return false;
  // A page that cannot write its values lets the wizard close: there is nothing sound to save.
  try {
    mapper_.SaveAll();
  } catch (const std::exception&) {
    return true;
  }
  // A new session in which nothing was chosen yet has nothing worth keeping.
  if (session_->IsBlank() || (session_->FileName.empty() && session_->SourceSetOptions().SourceOptions().ItemName.empty())) {
    return true;
  }
  bool changed = true;
  try {
    changed = session_->IsChanged();
  } catch (const std::exception&) {
    changed = true;
  }
  if (!changed) return true;
  const QString question = "Save changed session now?\n" + Text(session_->Caption());
  const bool yes = OnQuestion ? OnQuestion(question)
                              : QMessageBox::question(this, "Quarrow", question, QMessageBox::Yes | QMessageBox::No) ==
                                    QMessageBox::Yes;
  if (!yes) return true;
  const QString problem = mapper_.ValidateAll();
  if (!problem.isEmpty()) {
    ShowMessage(problem);
    return false;
  }
  SaveSessionInteractive();
  return true;
}

void TConvertWizard::closeEvent(QCloseEvent* event) {
  if (closeAllowed_ || (!Busy() && CloseQuery())) {
    closeAllowed_ = true;
    event->accept();
    return;
  }
  event->ignore();
}

void TConvertWizard::reject() { close(); }

}  // namespace quarrow::ui
