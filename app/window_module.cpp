// Loading the window module with dlopen from beside the program.
#include "app/window_module.h"

#include <dlfcn.h>

#include "platform/paths/paths.h"

WindowModuleEntry LoadWindowModule(std::string* error, const std::string& dir) {
  // An empty dir means the program's own directory.
  const std::string path = JoinPath(dir.empty() ? ProgramDirectory() : dir, kWindowModuleFile);
  // RTLD_NOW makes the load itself fail when the module needs a symbol that cannot be resolved,
  // instead of failing at a first call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    *error = why ? why : path + ": cannot be loaded";
    return nullptr;
  }
  auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(module, kWindowModuleEntry));
  if (!entry) {
    *error = path + ": no entry " + kWindowModuleEntry;
    // Only a module without the entry is unloaded; a good one stays mapped so the returned pointer
    // remains valid.
    dlclose(module);
    return nullptr;
  }
  return entry;
}
