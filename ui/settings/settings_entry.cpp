// The Settings button's handler: runs the settings dialog with its pages modally and, after OK,
// reads the controller's settings again (the main window then shows the role text anew).
#include "ui/settings_entry.h"

#include "core/settings.h"
#include "ui/framework/message_box.h"
#include "ui/settings/settings_dialog_set.h"

int OpenSettingsDialog(QWidget* parent) {
  SettingsDialogSet settings(parent);
  const int result = settings.dlg.DoModal();
  if (result == IDOK) ReadControllerSettings();
  return result;
}
