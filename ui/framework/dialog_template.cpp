// The registry of dialog templates by id.
#include "ui/framework/dialog_template.h"

#include <mutex>

namespace {

constexpr int kMaxTemplates = 64;
std::mutex g_templatesMutex;
const DialogTemplate* g_templates[kMaxTemplates];
int g_templateCount = 0;

}  // namespace

// Templates are stored by pointer, so they must outlive the registry. A repeated id replaces the
// earlier entry, and once 64 templates are stored new ids are dropped.
void RegisterDialogTemplate(const DialogTemplate* dialog) {
  if (!dialog) return;
  std::lock_guard<std::mutex> lock(g_templatesMutex);
  for (int i = 0; i < g_templateCount; ++i) {
    if (g_templates[i]->id == dialog->id) {
      g_templates[i] = dialog;
      return;
    }
  }
  if (g_templateCount < kMaxTemplates) g_templates[g_templateCount++] = dialog;
}

const DialogTemplate* FindDialogTemplate(int id) {
  std::lock_guard<std::mutex> lock(g_templatesMutex);
  for (int i = 0; i < g_templateCount; ++i)
    if (g_templates[i]->id == id) return g_templates[i];
  return nullptr;
}

// This reads only the given template, so it takes no lock. The first control with that id is
// returned.
const ControlTemplate* FindControlTemplate(const DialogTemplate& dialog, int id) {
  for (int i = 0; i < dialog.controlCount; ++i)
    if (dialog.controls[i].id == id) return &dialog.controls[i];
  return nullptr;
}
