// The Settings button's entry point. The settings dialog with its pages belongs in this folder
// and replaces this definition; until it is there, the button opens nothing and nothing is
// read again.
#include "ui/settings_entry.h"

#include "ui/framework/message_box.h"

int OpenSettingsDialog(QWidget*) { return IDCANCEL; }
