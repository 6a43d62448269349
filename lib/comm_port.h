// CCommPort: a serial device opened by name, with line settings, read time-outs and block
// reads and writes that another thread's Close can cut short.
#pragma once

#include <atomic>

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
class CCommPort {
 public:
  explicit CCommPort(const char* name);
  // parity: 'N', 'O', 'E', 'M' or 'S' (upper case only; anything else gives no parity);
  // stopBits 1 or 2 (anything else gives one stop bit).
  CCommPort(const char* name, int baud, char parity, int dataBits, int stopBits);
  // settings: as ParseCommSettings reads it; text that does not read leaves no settings.
  CCommPort(const char* name, const char* settings);
  // A copy has its own descriptors of the same open device and of the same two events, so a
  // Close through either wakes the other's waiting transfers, and each closes only its own.
  CCommPort(const CCommPort& other);
  CCommPort& operator=(const CCommPort& other);
  ~CCommPort();

  // Opens the device exclusively, applies the stored line settings, sets read time-outs of
  // 5000 ms and clears the buffers. 1 opened, 0 failed.
  int Open(int ignored = 0);
  // 1 when not open; otherwise 1 when the device closed cleanly, 0 when not.
  int Close();
  void SetCommParms(int baud, char parity, int dataBits, int stopBits);
  void SetCommParms(const char* settings);
  // Applies the stored settings to the open device (nothing when closed or baud rate 0).
  void SetCommParms();
  // Read time-outs of hundredths * 10 ms each (interval, per byte and constant).
  void SetTimeOut(int hundredths);
  // Bytes read (fewer than count when a time-out ends the read), -1 on failure, when not open
  // or when Close ended the wait.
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
  int IsOpen() const { return m_hDevice.load() >= 0; }
  // The device's time-outs; 0 when not open.
  int GetTimeOuts(CommTimeOuts* out) const;

 private:
  void Init(const char* name);
  void Release();
  void CopyFrom(const CCommPort& other);
  int Transfer(unsigned char* buffer, int count, int reading);

  char m_szDevice[40];
  int m_nBaud;
  int m_nDataBits;
  int m_nParity;
  int m_nStopBits;
  std::atomic<int> m_hDevice;
  int m_hReadEvent;
  int m_hWriteEvent;
  // Counts the Close calls, so that a transfer notices one that happened during its wait.
  std::atomic<unsigned int> m_nCloses;
  // Transfers under way, and set while Close waits for them to leave.
  std::atomic<int> m_nActive;
  std::atomic<int> m_bClosing;
  CommTimeOuts m_timeOuts;
};

// Turns a port's device name into a device path. Returns 1, or 0 when the name does not map.
int CommDevicePath(const char* deviceName, char* path, int size);
