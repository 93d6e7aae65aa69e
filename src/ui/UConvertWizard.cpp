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
#include "session/UNItemSetOptions.h"
#include "session/UTableDestOptions.h"
#include "session/UTableSourceOptions.h"
#include "ui/UGuiConversionRun.h"
#include "ui/UItemMapDlg.h"
#include "ui/ULogonBatchFileCreateDlg.h"
#include "ui/UOpenQueryDlg.h"
#include "ui/UOpenTableDlg.h"
#include "ui/UOutputAllDlg.h"
#include "ui/UOutputDlg.h"
#include "ui/UPreviewSummaryDlg.h"
#include "ui/UQtText.h"
#include "ui/UQueued.h"
#include "ui/USelectDestDBSchemaDlg.h"
#include "ui/USelectSourceDBSchemaDlg.h"
#include "ui/USerialWorker.h"
#include "ui/USessionSaveDlg.h"
#include "ui/USetTableDlg.h"
#include "ui/UViewDataForm.h"
#include "ui/UWizardDlg.h"

namespace quarrow::ui {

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
  MarkPartOfSet();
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
  return convertType == "TableToTable" || convertType == "QueryToTable" || convertType == "TableSetToTable" ||
         convertType == "TableSetToTableSet";
}

std::unique_ptr<TWizardDlg> TConvertWizard::NewWizardDialog(TConvertWizard& wizard, const std::string& itemType,
                                                            const std::string& dlgType) {
  if (dlgType == "Source" && itemType == "Table") return std::make_unique<TOpenTableDlg>(wizard);
  if (dlgType == "Source" && itemType == "Query") return std::make_unique<TOpenQueryDlg>(wizard);
  if (dlgType == "SourceSet" && itemType == "TableSet") return std::make_unique<TSelectSourceDBSchemaDlg>(wizard);
  if (dlgType == "Dest" && itemType == "Table") return std::make_unique<TSetTableDlg>(wizard);
  if (dlgType == "DestSet" && itemType == "TableSet") return std::make_unique<TSelectDestDBSchemaDlg>(wizard);
  if (dlgType == "Summary" && itemType == "Table") return std::make_unique<TPreviewSummaryDlg>(wizard);
  if (dlgType == "Summary") return std::make_unique<TSimpleSummaryDlg>(wizard);
  if (dlgType == "Convert" && itemType.find("Set") != std::string::npos) return std::make_unique<TOutputAllDlg>(wizard);
  if (dlgType == "Convert") return std::make_unique<TOutputDlg>(wizard);
  throw std::runtime_error("Error ItemType/DlgType: " + itemType + "/" + dlgType);
}

bool TConvertWizard::IsSetKind() const { return convertType_ == "TableSetToTable" || convertType_ == "TableSetToTableSet"; }

void TConvertWizard::CreatePages() {
  const TConvertTypeOptions& types = session_->ConvertTypeOptions();
  const bool destSet = types.DestType.find("Set") != std::string::npos;
  std::vector<std::unique_ptr<TWizardDlg>> made;
  made.push_back(NewWizardDialog(*this, types.SourceType, IsSetKind() ? "SourceSet" : "Source"));
  made.push_back(NewWizardDialog(*this, types.DestType, destSet ? "DestSet" : "Dest"));
  if (destSet) made.push_back(std::make_unique<TItemMapDlg>(*this));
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
  // Tables to tables: the item map follows the chosen tables, the target schema and each run.
  if (auto* itemMap = dynamic_cast<TItemMapDlg*>(pages_[2])) {
    itemMap_ = itemMap;
    auto* destPage = static_cast<TSelectDestDBSchemaDlg*>(pages_[1]);
    connect(pages_[0], &TWizardDlg::SourceChanged, itemMap, &TItemMapDlg::SourceChanged);
    connect(destPage, &TSelectDestDBSchemaDlg::DestChanged, itemMap, [itemMap, destPage] {
      itemMap->DestChanged(destPage->Tables());
    });
    connect(this, &TConvertWizard::ConversionEnded, itemMap, [this, itemMap] { itemMap->AfterConversion(run_->Results()); });
    convertPage_->ViewButton()->setText("View Last");
  }
  connect(convertPage_, &TOutputDlg::StopWanted, this, [this] {
    run_->Stop();
    setWindowTitle("QuarrowConvert Stop");
  });
  connect(convertPage_, &TOutputDlg::CloseWanted, this, &QWidget::close);
  connect(convertPage_, &TOutputDlg::ViewWanted, this, [this] { ViewLastDestination(); });
  connect(convertPage_, &TOutputDlg::SaveSessionWanted, this, [this] {
    const QString problem = mapper_.ValidateAll();
    if (!problem.isEmpty()) {
      ShowMessage(problem);
      return;
    }
    if (SaveAll()) SaveSessionInteractive();
  });
}

TViewDataForm* TConvertWizard::ViewLastDestination() {
  std::string schema;
  std::string table;
  if (itemMap_ != nullptr) {
    // The table of the item the run converted last.
    const TProgressValues values = run_->Progress();
    const int last = values.ItemsAtOnce || values.ItemIndex < 0 ? session_->ItemCount() - 1 : values.ItemIndex;
    schema = dynamic_cast<TNItemDestSetOptions&>(session_->DestSetOptions()).Contain().SchemaOptions.DestSchema;
    const std::vector<TItemResult> results = run_->Results();
    // The table as the run named it; before any run, as its row names it.
    if (last >= 0 && static_cast<size_t>(last) < results.size()) table = results[static_cast<size_t>(last)].DestName;
    if (table.empty()) table = itemMap_->DestTableOfItem(last);
  } else if (auto* dest = dynamic_cast<TTableDestOptions*>(&session_->DestSetOptions().DestOptions())) {
    schema = dest->TableOptions.DestSchema;
    table = dest->TableOptions.DestTable;
  }
  if (table.empty()) return nullptr;
  auto* viewer = new TViewDataForm(target_.GetConnection(), this);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->setWindowTitle("View Data: " + Text(table));
  viewer->Open(Text(target_.GetDictionary().GetSelectAllSql(schema, table)));
  viewer->show();
  return viewer;
}

void TConvertWizard::FillSteps() {
  if (convertType_ == "TableSetToTableSet") {
    steps_ = {{"Open Source", "Open Source Set"}, {"Target", "Set Target Set"}, {"Map", "Map Items"},
              {"Summary", "Summary"}, {"Convert", "Convert Data"}};
  } else if (convertType_ == "TableSetToTable") {
    steps_ = {{"Open Source", "Open Source Set"}, {"Target", "Set Target"}, {"Summary", "Summary"}, {"Convert", "Convert Data"}};
  } else {
    steps_ = {{"Source", "Open Source"}, {"Target", "Set Target"}, {"Summary", "Summary"}, {"Convert", "Convert Data"}};
  }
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

void TConvertWizard::MarkPartOfSet() {
  // Similar tables into one: every table after the first appends to what the first began.
  if (convertType_ == "TableSetToTable") session_->DestSetOptions().DestOptions().IsPartOfSet = true;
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
      MarkPartOfSet();
      try {
        mapper_.LoadAll();
      } catch (const std::exception& e) {
        ShowMessage(e.what());
        closeAllowed_ = true;
        close();
        return;
      }
      ShowPage(PageCount() - 2);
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
    page->PointAtProblem();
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
  if (!SaveAll()) return false;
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
  bool makeBatch = false;
  if (OnChooseSessionFile) {
    path = OnChooseSessionFile(*this);
  } else {
    TSessionSaveDlg dialog(*session_, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    path = dialog.FileName();
    makeBatch = dialog.MakeBatchFile();
  }
  if (path.empty() || !SaveSessionAs(path)) return false;
  if (makeBatch && std::filesystem::exists(path)) {
    TLogonBatchFileCreator(&source_.GetLogon().GetLogonOption(), &target_.GetLogon().GetLogonOption())
        .CreateBatchForSession(this, path);
  }
  return true;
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
