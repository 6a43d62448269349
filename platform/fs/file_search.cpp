// File search in one directory by name suffix, regular files only.
#include "platform/fs/file_search.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

namespace {

// The tail of name as long as suffix is compared without regard to case, so "a.ZQM" matches ".zqm"
// from index 1; a name shorter than the suffix fails before any indexing.
bool EndsWithNoCase(const char* name, const char* suffix) {
  size_t n = strlen(name), s = strlen(suffix);
  return n >= s && strcasecmp(name + n - s, suffix) == 0;
}

bool IsRegularFile(int dirFd, const dirent* entry) {
  if (entry->d_type == DT_REG) return true;
  // Only an unknown entry type or a symbolic link needs fstatat, which follows the link, so a link
  // to a regular file counts.
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  struct stat st;
  return fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int FindFilesWithSuffix(const char* dir, const char* suffix, std::vector<std::string>* names) {
  names->clear();
  DIR* d = opendir(dir);
  if (d == nullptr) return -1;
  while (const dirent* entry = readdir(d)) {
    if (EndsWithNoCase(entry->d_name, suffix) && IsRegularFile(dirfd(d), entry))
      names->push_back(entry->d_name);
  }
  closedir(d);
  return static_cast<int>(names->size());
}
