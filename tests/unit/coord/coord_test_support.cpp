// Helpers of the coordination tests.
#include "tests/unit/coord/coord_test_support.h"

#include "core/event_log.h"

void UseLogDirectory(const std::string& dir) {
  SetLogDirectory((dir + "/").c_str());
}
