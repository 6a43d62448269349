// What the Settings button of the main window opens: the settings dialog with its pages, run
// modally; after OK the controller's settings are read again. Defined in ui/settings/.
#pragma once

class QWidget;

// Runs the settings dialog modally over parent; returns the dialog's result (IDOK or IDCANCEL).
int OpenSettingsDialog(QWidget* parent);
