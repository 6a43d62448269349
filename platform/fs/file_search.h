// File search in one directory: the names of the regular files whose name ends in a given
// extension, in the order the directory lists them.
#pragma once

#include <string>
#include <vector>

// Fills names with the regular files of dir whose name ends in suffix (".zqm"), compared without
// regard to case as the Windows file search does. Returns the count, or -1 when dir cannot be
// read (names is then empty).
int FindFilesWithSuffix(const char* dir, const char* suffix, std::vector<std::string>* names);
