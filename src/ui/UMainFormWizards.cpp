// The main window's way into the conversion wizards: a new conversion per convert type, and a
// saved session opened into the wizard of its kind.
#include <QtGui/QAction>
#include <QtWidgets/QMessageBox>

#include "ui/UConvertWizard.h"
#include "ui/UMainForm.h"
#include "ui/UMainFormWizards.h"

namespace quarrow::ui {

void TMainForm::ConnectWizardActions() {
  for (size_t i = 0; i < kWizardActions.size(); ++i) {
    const TWizardAction kind = kWizardActions[i];
    connect(convertActions_[static_cast<int>(i)], &QAction::triggered, this, [this, kind] { OpenWizard(kind.ConvertType); });
  }
}

void TMainForm::EnableWizardActions(bool loggedOn) {
  for (size_t i = 0; i < kWizardActions.size(); ++i) {
    convertActions_[static_cast<int>(i)]->setEnabled(loggedOn && TConvertWizard::Supports(kWizardActions[i].ConvertType));
  }
}

void TMainForm::OpenSession(const QString& path) {
  // Logged on, a session whose kind has a wizard opens in it, every page filled and ready to run;
  // before logon, or for a kind without a wizard, it opens as a document read from the file alone.
  if (actLogoff_->isEnabled()) {
    std::string type;
    try {
      type = TConvertWizard::ConvertTypeOfSessionFile(path.toStdString());
    } catch (const std::exception&) {
      // Not a readable session: the document path says why.
    }
    if (!type.empty() && TConvertWizard::Supports(type)) {
      OpenWizard(type, path.toStdString());
      return;
    }
  }
  OpenSessionFile(path);
}

TConvertWizard* TMainForm::OpenWizard(const std::string& convertType, const std::string& sessionFile) {
  TConvertWizard* wizard = nullptr;
  try {
    wizard = new TConvertWizard(convertType, source_, target_, this);
  } catch (const std::exception& error) {
    QMessageBox::warning(this, "Quarrow", QString::fromStdString(error.what()));
    return nullptr;
  }
  wizard->setAttribute(Qt::WA_DeleteOnClose);
  wizard->setWindowModality(Qt::ApplicationModal);
  if (sessionFile.empty()) {
    wizard->RunNew();
  } else {
    wizard->RunSessionFile(sessionFile);
  }
  return wizard;
}

}  // namespace quarrow::ui
