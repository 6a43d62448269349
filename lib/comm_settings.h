// The serial line settings text parser: "baud=9600 parity=N data=8 stop=1" and the older
// "9600,n,8,1" form, as the serial port class takes them.
#pragma once

#include "export.h"

// Parity codes.
constexpr int kParityNone = 0;
constexpr int kParityOdd = 1;
constexpr int kParityEven = 2;
constexpr int kParityMark = 3;
constexpr int kParitySpace = 4;
// Stop bit codes.
constexpr int kStopOne = 0;
constexpr int kStopOneAndHalf = 1;
constexpr int kStopTwo = 2;

struct CommSettings {
  int baud;      // bits per second
  int dataBits;  // 5 to 8
  int parity;    // kParityNone .. kParitySpace
  int stopBits;  // kStopOne, kStopOneAndHalf or kStopTwo
};

// Parses text into settings. Settings the text does not name keep their values, except that
// 110 baud without a stop bit count gives two stop bits. Either form may begin with a device
// name such as "COM1:". Keys and letters are read without regard to case; the flow control
// keys (to, xon, odsr, octs, dtr, rts, idsr) are checked and not taken. Returns 1 on success;
// 0 for text it cannot read (settings then unchanged).
DEDUREVAD_API int ParseCommSettings(const char* text, CommSettings* settings);
