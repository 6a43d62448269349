// The settings dialog with its eleven pages as the Settings button builds them: the server list
// page "Alarmservers" and one server page per slot, labelled by MakeServerLabel.
#pragma once

#include "core/ini_keys.h"
#include "ui/settings/server_list_page.h"
#include "ui/settings/server_page.h"
#include "ui/settings/settings_dlg.h"

struct SettingsDialogSet {
  // Adds the pages (list page at index 0, server page N at index N), sets the title and
  // validation on change. The dialog is not run.
  explicit SettingsDialogSet(QWidget* parent);

  // The dialog is declared first, so the pages are destroyed before it and leave it cleanly.
  CSettingsDlg dlg;
  CServerListPage listPage;
  CServerPage serverPages[kServerSlots];
};
