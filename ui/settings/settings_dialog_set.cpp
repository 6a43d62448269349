// Building the settings dialog's pages from the server slots of dedurevad.ini.
#include "ui/settings/settings_dialog_set.h"

#include "ui/framework/string_table.h"
#include "watchdog/server_lights.h"

SettingsDialogSet::SettingsDialogSet(QWidget* parent) : dlg(parent) {
  // The list page goes in at index 0, in the tree, without a parent, so it becomes the top-level
  // item that the server pages hang under.
  dlg.AddPage(&listPage, LoadStringText(136), true, 0, nullptr);
  for (int n = 1; n <= kServerSlots; ++n) {
    char section[16], caption[128];
    // The slot's section name, "Server<n>", for MakeServerLabel.
    IniKey(section, sizeof section, kSectionServerFormat, n);
    int local = 0;
    // The return value only decides whether the page appears in the tree. The page is added either
    // way, so page n stays at index n.
    const bool exists = MakeServerLabel(section, caption, sizeof caption, &local);
    CServerPage& page = serverPages[n - 1];
    page.SetServerNumber(n);
    page.SetLocal(local);
    // With listPage as parent, FillTree puts the slot's item under the list page's item, with the
    // local or remote image.
    dlg.AddPage(&page, TextFromBytes(caption), exists, local, &listPage);
  }
  dlg.SetTitle(LoadStringText(134));
  dlg.SetValidateOnChange(true);
}
