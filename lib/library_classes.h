// Further classes of the class library that this system carries only for their copy
// assignment (and, for two of them, one more operation each); each copy is member for member.
#pragma once

#include "export.h"

// Starts a program of the alarm server's set.
class DEDUREVAD_API CLauncher {
 public:
  CLauncher& operator=(const CLauncher& other);

 private:
  char m_szCommand[260] = {};
  int m_nShow = 0;
  unsigned long m_nProcessId = 0;
};

// One user's profile settings.
class DEDUREVAD_API CUserProfile {
 public:
  CUserProfile& operator=(const CUserProfile& other);

 private:
  char m_szUser[64] = {};
  char m_szProfile[260] = {};
  int m_nFlags = 0;
};

// A program's command line split into words.
class DEDUREVAD_API CCommandLine {
 public:
  CCommandLine& operator=(const CCommandLine& other);

 private:
  char m_szLine[260] = {};
  int m_nArgs = 0;
};

// Access to a string table.
class DEDUREVAD_API CResStrings {
 public:
  // Sets the first member (the resource module) to none.
  CResStrings();
  CResStrings& operator=(const CResStrings& other);
  void* Module() const { return m_hModule; }

 private:
  void* m_hModule;
  int m_nLanguage = 0;
};

// A dynamic data exchange conversation.
class DEDUREVAD_API CDde {
 public:
  CDde& operator=(const CDde& other);

 private:
  unsigned long m_nInstance = 0;
  void* m_hConversation = nullptr;
  char m_szService[64] = {};
  char m_szTopic[64] = {};
};

// A modem on a serial port.
class DEDUREVAD_API CModem {
 public:
  CModem& operator=(const CModem& other);

 private:
  char m_szPort[40] = {};
  char m_szInit[80] = {};
  int m_nState = 0;
};

// A relation between two tables.
class DEDUREVAD_API CDBRelation {
 public:
  CDBRelation& operator=(const CDBRelation& other);

 private:
  void* m_hRelation = nullptr;
  void* m_hMaster = nullptr;
  void* m_hSlave = nullptr;
};

// The name, size and times of one file; the name is held at the start of the object.
class DEDUREVAD_API CFileStat {
 public:
  // The file name text, in place.
  const char* Filename() const { return m_szFilename; }
  CFileStat& operator=(const CFileStat& other);

 private:
  char m_szFilename[260] = {};
  unsigned long m_nSize = 0;
  long m_tModified = 0;
  unsigned long m_nAttributes = 0;
};

// A running process started by the library.
class DEDUREVAD_API CProcess {
 public:
  CProcess& operator=(const CProcess& other);

 private:
  void* m_hProcess = nullptr;
  unsigned long m_nProcessId = 0;
  unsigned long m_nExitCode = 0;
};
