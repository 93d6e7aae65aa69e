// "Do not show on start" is the negation of ShowLaunch and stored at once as NotShowLaunch.
#include <gtest/gtest.h>

#include <QtWidgets/QCheckBox>

#include "app/UAppSettings.h"
#include "base/UProductKey.h"
#include "platform/RegistryStore.h"
#include "ui/UStartTaskDlg.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

TEST(StartTaskDlgTest, DoNotShowOnStartWritesNotShowLaunch) {
  test::UiApplication();
  TAppSettings::Instance().ShowLaunch = true;
  TStartTaskDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Start a task - Quarrow");
  EXPECT_FALSE(dialog.NotShowBox()->isChecked());

  dialog.NotShowBox()->setChecked(true);
  EXPECT_FALSE(TAppSettings::Instance().ShowLaunch);
  EXPECT_EQ(ReadRegString(kProductRegistryKey, "NotShowLaunch"), "-1");

  dialog.NotShowBox()->setChecked(false);
  EXPECT_TRUE(TAppSettings::Instance().ShowLaunch);
  EXPECT_EQ(ReadRegString(kProductRegistryKey, "NotShowLaunch"), "0");

  // A new dialog shows the stored setting.
  TAppSettings::Instance().ShowLaunch = false;
  TStartTaskDlg next;
  EXPECT_TRUE(next.NotShowBox()->isChecked());
}

}  // namespace
}  // namespace quarrow::ui
