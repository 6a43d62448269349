// The Settings button's handler: the settings dialog with the server list page and one page per
// server slot, labelled by MakeServerLabel; after OK the controller's settings are read again.
#include "ui/settings_entry.h"

#include "app/ini_keys.h"
#include "app/settings.h"
#include "ui/framework/message_box.h"
#include "ui/framework/string_table.h"
#include "ui/settings/server_list_page.h"
#include "ui/settings/server_page.h"
#include "ui/settings/settings_dlg.h"
#include "watchdog/server_lights.h"

int OpenSettingsDialog(QWidget* parent) {
  // The dialog is declared first so that the pages, destroyed before it, leave it cleanly.
  CSettingsDlg dlg(parent);
  CServerListPage listPage;
  CServerPage serverPages[kServerSlots];

  dlg.AddPage(&listPage, LoadStringText(136), true, 0, nullptr);
  for (int n = 1; n <= kServerSlots; ++n) {
    char section[16], caption[128];
    IniKey(section, sizeof section, kSectionServerFormat, n);
    int local = 0;
    const bool exists = MakeServerLabel(section, caption, sizeof caption, &local);
    CServerPage& page = serverPages[n - 1];
    page.SetServerNumber(n);
    page.SetLocal(local);
    dlg.AddPage(&page, TextFromBytes(caption), exists, local, &listPage);
  }
  dlg.SetTitle(LoadStringText(134));
  dlg.SetValidateOnChange(true);

  const int result = dlg.DoModal();
  if (result == IDOK) ReadControllerSettings();
  return result;
}
