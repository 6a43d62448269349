// The local computer name as the alarm servers know it.
#pragma once

#include <cstddef>

// The host name up to its first dot, in upper case, cut to fit size (always terminated).
void ReadHostComputerName(char* buf, size_t size);
