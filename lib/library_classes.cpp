// Copy assignments of the library's further classes: each copies every member of the source
// into the target and returns the target.
#include "lib/library_classes.h"

CLauncher& CLauncher::operator=(const CLauncher& other) = default;
CUserProfile& CUserProfile::operator=(const CUserProfile& other) = default;
CCommandLine& CCommandLine::operator=(const CCommandLine& other) = default;
CResStrings::CResStrings() : m_hModule(nullptr) {}
CResStrings& CResStrings::operator=(const CResStrings& other) = default;
CDde& CDde::operator=(const CDde& other) = default;
CModem& CModem::operator=(const CModem& other) = default;
CDBRelation& CDBRelation::operator=(const CDBRelation& other) = default;
CFileStat& CFileStat::operator=(const CFileStat& other) = default;
CProcess& CProcess::operator=(const CProcess& other) = default;
