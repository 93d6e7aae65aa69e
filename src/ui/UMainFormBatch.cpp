// The Tools menu: a batch file for a saved session with the logons of this window, and the task
// list of the scheduler.
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "ui/ULogonBatchFileCreateDlg.h"
#include "ui/UMainForm.h"
#include "ui/UTaskListForm.h"

namespace quarrow::ui {

void TMainForm::ConnectBatchActions() {
  connect(actCreateBatchFile_, &QAction::triggered, this, [this] {
    TLogonBatchFileCreator(&source_.GetLogon().GetLogonOption(), &target_.GetLogon().GetLogonOption()).CreateBatch(this);
  });
  connect(actScheduledTasks_, &QAction::triggered, this, [this] {
    TTaskListForm tasks(this);
    tasks.exec();
  });
}

}  // namespace quarrow::ui
