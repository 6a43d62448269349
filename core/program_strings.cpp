// The program's own string table (ids 101 to 157): the texts used when no language module is
// loaded, and by the status document. Language modules carry the same ids with translated texts.
#include "core/program_strings.h"

// Ids ascend but skip 135. Each row carries its own id, so lookup does not depend on position.
// Texts with %1 or %2 (119, 142) keep those markers as written, since nothing here fills them in.
const LanguageString kProgramStrings[] = {
    {101, "About zqamaster..."},
    {102, "Zeqon Master / Slave Controller"},
    {103, "Please confirm ..."},
    {104,
     "Do you really want to close the master/slave controller ?\nThis program is needed for the "
     "master / slave functionality !"},
    {105, "Date"},
    {106, "Alarm"},
    {107, "Alarm Reference"},
    {108, "Slave-status"},
    {109, "Pending"},
    {110, "Slave standing by"},
    {111, "Not confirmed by slave"},
    {112, "Master-status"},
    {113, "Alarm (local) running"},
    {114, "Masteralarm (local) successfull"},
    {115, "Masteralarm (local) failed"},
    {116, "Slave cancelled alarm"},
    {117, "Slave started alarm"},
    {118, "Alarm not received"},
    {119, "Failed to load resource DLL %1 !"},
    {120, "Error"},
    {121, "Own alarm-type"},
    {122, "Masteralarm"},
    {123, "Slavealarm"},
    {124, "Waiting for reply from Master"},
    {125, "Master-alarm successful"},
    {126, "Failed to connect to Master"},
    {127, "Master-alarm failed"},
    {128, "Master not received alarm"},
    {129, "Alarm on hold (local)"},
    {130, "Slave (local) cancelled alarm"},
    {131, "Slave (local) started alarm"},
    {132, "MASTER"},
    {133, "SLAVE"},
    {134, "Settings"},
    {136, "Alarmservers"},
    {137, "Server-Name"},
    {138, "IP-Address"},
    {139, "Server-Status"},
    {140, "Location"},
    {141, "Loss"},
    {142, "Delete server %1 (%2) from master/slave controller list ?"},
    {143, "Both (Master and Slave alarms)"},
    {144, "Please select the server to delete from the list above."},
    {145, "Information"},
    {146, "No alarmname"},
    {147, "Waiting for watch-dog"},
    {148, "Connection OK"},
    {149, "Failed to connect to server"},
    {150, "Failed to write to server"},
    {151, "No response from server"},
    {152, "Wrong response from server"},
    {153, "No watchdog"},
    {154, "Please enter the name of the computer you want to add."},
    {155, "Please enter the IP address of the computer you want to add."},
    {156, "Alarm-group is empty"},
    {157, "No alarm-group found"},
};

// The count is derived from the array's size, so adding a row updates it. Other files see the
// array without a bound and must use this constant to know its length.
const int kProgramStringCount = sizeof kProgramStrings / sizeof kProgramStrings[0];

const char* ProgramString(int id) {
  // Linear search over the 56 rows. For id 133 the loop stops at index 32 and returns "SLAVE". The
  // first match wins.
  for (int i = 0; i < kProgramStringCount; ++i)
    if (kProgramStrings[i].id == id) return kProgramStrings[i].text;
  // Any id without a row, such as 135, 100 or 158, gives an empty static string rather than null,
  // so callers can use the result without checking it.
  return "";
}
