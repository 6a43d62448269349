// libFuzzer target: any bytes as a serial settings text. The parser must not read or write
// out of bounds, and what it accepts must be settings a port can hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/comm_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  const CommSettings start = {1200, 7, kParityEven, kStopOne};
  CommSettings settings = start;
  int ok = ParseCommSettings(text.data(), &settings);
  if (!ok) {
    if (memcmp(&settings, &start, sizeof settings) != 0) abort();  // failure changes nothing
    return 0;
  }
  if (settings.baud < 1 || settings.baud > 4000000) abort();
  if (settings.dataBits < 5 || settings.dataBits > 8) abort();
  if (settings.parity < kParityNone || settings.parity > kParitySpace) abort();
  if (settings.stopBits != kStopOne && settings.stopBits != kStopOneAndHalf &&
      settings.stopBits != kStopTwo) {
    abort();
  }
  // Reading the same text again from the result gives the same result.
  CommSettings again = settings;
  if (ParseCommSettings(text.data(), &again) != 1 || memcmp(&again, &settings, sizeof again) != 0) {
    abort();
  }
  return 0;
}
