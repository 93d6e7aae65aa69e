// The main window's way into the conversion wizards: a new conversion per convert type, and a
// saved session opened into the wizard of its kind.
#include <QtGui/QAction>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

#include "ui/UConvertWizard.h"
#include "ui/UMainForm.h"
#include "ui/UMainFormWizards.h"

namespace quarrow::ui {

void TMainForm::ConnectWizardActions() {
  for (size_t i = 0; i < kWizardActions.size(); ++i) {
    const TWizardAction kind = kWizardActions[i];
    connect(convertActions_[static_cast<int>(i)], &QAction::triggered, this, [this, kind] { OpenWizard(kind.ConvertType); });
    connect(sessionActions_[static_cast<int>(i)], &QAction::triggered, this, [this, kind] {
      const QString file = QFileDialog::getOpenFileName(this, "Open Session", QString(),
                                                        QString("Session files (*.%1)").arg(kind.Extension));
      if (file.isEmpty()) return;
      // The file's own keys say which wizard it needs, whatever its extension.
      const std::string type = TConvertWizard::ConvertTypeOfSessionFile(file.toStdString());
      OpenWizard(type.empty() ? kind.ConvertType : type, file.toStdString());
    });
  }
}

void TMainForm::EnableWizardActions(bool loggedOn) {
  for (size_t i = 0; i < kWizardActions.size(); ++i) {
    const bool available = loggedOn && TConvertWizard::Supports(kWizardActions[i].ConvertType);
    convertActions_[static_cast<int>(i)]->setEnabled(available);
    sessionActions_[static_cast<int>(i)]->setEnabled(available);
  }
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
