// The computer name from the host name: up to the first dot, upper case.
#include "platform/sys/computer_name.h"

#include <unistd.h>

#include <cctype>

void ReadHostComputerName(char* buf, size_t size) {
  if (size == 0) return;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  size_t i = 0;
  for (; host[i] && host[i] != '.' && i + 1 < size; ++i)
    buf[i] = static_cast<char>(toupper(static_cast<unsigned char>(host[i])));
  buf[i] = '\0';
}
