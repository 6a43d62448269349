// CCommPort: a serial device opened by name, with line settings, read time-outs and block
// reads and writes that another thread's Close can cut short.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "export.h"

// The device's time-outs in milliseconds (0: no limit of that kind). A read ends when count
// bytes have arrived, when readTotalMultiplier * count + readTotalConstant has passed, or when
// readInterval has passed after a byte with no further byte.
struct CommTimeOuts {
  unsigned int readInterval;
  unsigned int readTotalMultiplier;
  unsigned int readTotalConstant;
  unsigned int writeTotalMultiplier;
  unsigned int writeTotalConstant;
};

// Device names: a name beginning with "com" in any case is kept as given and stands for a
// serial port, COM<n> being /dev/ttyS<n-1> (COM1 is /dev/ttyS0). Any other name is kept with
// the prefix "\\?\" and stands for a device path: an absolute path as it is ("/dev/pts/3",
// "/dev/ttyUSB0"), a bare name under /dev ("ttyUSB0" is /dev/ttyUSB0), and "\\.\COM2" as COM2.
// A name too long for the 40-character field (39 characters for a com name, 35 for any other)
// leaves the port without a name, so that Open fails rather than opening some other device.
class DEDUREVAD_API CCommPort {
 public:
  explicit CCommPort(const char* name);
  // parity: 'N', 'O', 'E', 'M' or 'S' (upper case only; anything else gives no parity);
  // stopBits 1 or 2 (anything else gives one stop bit).
  CCommPort(const char* name, int baud, char parity, int dataBits, int stopBits);
  // settings: as ParseCommSettings reads it; text that does not read leaves no settings.
  CCommPort(const char* name, const char* settings);
  // A copy shares the open device with its source but has its own events, time-outs and
  // transfers: Close through one wakes and ends only its own transfers and lets only its own
  // share of the device go (the device closes with the last share), so the other copy's
  // transfers go on working.
  CCommPort(const CCommPort& other);
  CCommPort& operator=(const CCommPort& other);
  ~CCommPort();

  // Opens the device exclusively, applies the stored line settings, sets read time-outs of
  // 5000 ms and clears the buffers. 1 opened, 0 failed.
  int Open(int ignored = 0);
  // Wakes and ends this port's waiting transfers, lets the bytes written so far go out (as long
  // as the line keeps taking them, at most 30 s; what a stalled line still holds after 2 s
  // without progress is dropped), then closes. Never clears what was written before it.
  // 1 when not open; otherwise 1 when the device closed cleanly (or a copy still holds it), 0
  // when not.
  int Close();
  void SetCommParms(int baud, char parity, int dataBits, int stopBits);
  void SetCommParms(const char* settings);
  // Applies the stored settings to the open device (nothing when closed or baud rate 0).
  void SetCommParms();
  // Read time-outs of hundredths * 10 ms each (interval, per byte and constant).
  void SetTimeOut(int hundredths);
  // Bytes read (fewer than count when a time-out ends the read), -1 on failure, when not open
  // or when Close ended the transfer (which a transfer notices at every step, also while bytes
  // keep moving).
  int Read(char* buffer, int count, int ignored = 0);
  int Read(unsigned char* buffer, int count, int ignored = 0);
  // Bytes written, -1 on failure or when not open.
  int Write(const char* buffer, int count, int ignored = 0);
  int Write(const unsigned char* buffer, int count, int ignored = 0);
  // Writes the text without its terminator.
  int WriteString(const char* text, int ignored = 0);
  // Clears the device's input and output buffers.
  void FlushBuffers();

  const char* DeviceName() const { return m_szDevice; }
  int Baud() const { return m_nBaud; }
  int DataBits() const { return m_nDataBits; }
  int Parity() const { return m_nParity; }
  int StopBits() const { return m_nStopBits; }
  int IsOpen() const;
  // The device's time-outs; 0 when not open.
  int GetTimeOuts(CommTimeOuts* out) const;

 private:
  struct Device;
  void Init(const char* name);
  void Release();
  void CopyFrom(const CCommPort& other);
  int Transfer(unsigned char* buffer, int count, int reading);
  // The open device (nullptr when closed), taken under the lock.
  std::shared_ptr<Device> OpenDevice() const;

  char m_szDevice[40];
  int m_nBaud;
  int m_nDataBits;
  int m_nParity;
  int m_nStopBits;
  // Guards m_device, m_nCloses' changes and m_timeOuts.
  mutable std::mutex m_lock;
  std::shared_ptr<Device> m_device;
  int m_hReadEvent;
  int m_hWriteEvent;
  // Counts the Close calls, so that a transfer notices one that happened after it began.
  std::atomic<unsigned int> m_nCloses;
  // Transfers under way.
  std::atomic<int> m_nActive;
  CommTimeOuts m_timeOuts;
};

// Turns a port's device name into a device path. Returns 1, or 0 when the name does not map.
DEDUREVAD_API int CommDevicePath(const char* deviceName, char* path, int size);
