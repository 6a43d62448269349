// A small program on the installed class library: writes and reads a text file, a dBase
// table and a named pipe, and reads serial settings. Exit code 0 when everything worked.
#include <dedurevad/comm_port.h>
#include <dedurevad/comm_settings.h>
#include <dedurevad/database.h>
#include <dedurevad/dos_file.h>
#include <dedurevad/library_classes.h>
#include <dedurevad/library_message.h>
#include <dedurevad/named_pipe.h>
#include <dedurevad/pipe_service.h>
#include <dedurevad/version.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Every failed Check adds one here, and main's exit code depends on it.
int g_failures = 0;

// Check never stops the program, so all later steps still run after a failure.
void Check(int ok, const char* what) {
  printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++g_failures;
}

void Files(const std::string& dir) {
  std::string path = dir + "/example.txt";
  CLogFile log(path.c_str());
  Check(log.Create(OF_READWRITE | OF_SHARE_DENY_WRITE), "create a log file");
  // The lines end in CR LF. Because sizeof text - 1 leaves out the final NUL, the file receives
  // exactly the two lines. The strcmp checks below expect ReadLine to return each line without its
  // line end.
  const char text[] = "first line\r\nsecond line\r\n";
  Check(log.Write(text, sizeof text - 1), "write two lines");
  // Without the Seek, the reads would start after the text just written.
  Check(log.Seek(0), "go back to the start");
  char line[64];
  Check(log.ReadLine(line, sizeof line) && strcmp(line, "first line") == 0, "read the first");
  Check(log.ReadLine(line, sizeof line) && strcmp(line, "second line") == 0, "read the second");
  Check(log.Close(), "close the log file");
}

void Table(const std::string& dir) {
  std::string path = dir + "/example.dbf";
  // The field list ends with an entry whose name is null.
  const FIELD4INFO fields[] = {{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}, {nullptr, 0, 0, 0}};
  CDatabase table;
  Check(table.Create(path.c_str(), fields), "create a table");
  // Append comes first because the Replace calls fill the appended record.
  Check(table.Append(), "append a record");
  Check(table.Replace("NAME", "example"), "fill a text field");
  Check(table.Replace("NUM", 42), "fill a number field");
  Check(table.Close(), "close the table");
  // Reopening the table proves the values were stored; Go(1) selects the only record before Read.
  Check(table.Open(path.c_str()), "open the table again");
  table.Go(1);
  char name[16] = {};
  int number = 0;
  Check(table.RecCount() == 1, "one record");
  Check(table.Read("NAME", name) && strcmp(name, "example") == 0, "read the text field");
  Check(table.Read("NUM", &number) && number == 42, "read the number field");
  table.Close();
}

void Pipes() {
  CNamedPipe server, client;
  server.InitServer("dedurevad-example");
  client.InitClient(nullptr, "dedurevad-example");
  // The order matters. The first server Connect returns 0 with State 1, the client then opens the
  // pipe, and a second server Connect takes that client.
  Check(server.Connect(1, 0) == 0 && server.State() == 1, "offer a pipe");
  Check(client.Connect(1, 0), "open the pipe");
  Check(server.Connect(1, 0), "take the client");
  Check(client.WriteString("hello over the pipe"), "send a string");
  char text[64] = {};
  Check(server.ReadString(text, nullptr, 20) && strcmp(text, "hello over the pipe") == 0,
        "receive the string");
  client.Disconnect();
  server.Disconnect();
}

void Serial() {
  char path[64];
  // In comm_port.cpp, COM<n> maps to /dev/ttyS<n-1>, so COM1 maps to ttyS0.
  Check(CommDevicePath("COM1", path, sizeof path) && strcmp(path, "/dev/ttyS0") == 0,
        "COM1 is /dev/ttyS0");
  // The text changes baud, parity, data and stop bits, but only baud and parity are checked.
  CommSettings settings = {0, 8, kParityNone, kStopOne};
  Check(ParseCommSettings("baud=19200 parity=E data=7 stop=2", &settings) &&
            settings.baud == 19200 && settings.parity == kParityEven,
        "read a settings text");
  // The text sets m_nBaud to 9600 even without a device. Open then returns 0 because open() of
  // /dev/dedurevad-example-no-such-port fails.
  CCommPort port("/dev/dedurevad-example-no-such-port", "9600,n,8,1");
  Check(port.Baud() == 9600 && port.Open(0) == 0, "a missing port does not open");
}

}  // namespace

int main(int argc, char** argv) {
  // /tmp is used when no directory argument is given.
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  Files(dir);
  Table(dir);
  Pipes();
  Serial();
  CResStrings strings;
  Check(strings.Module() == nullptr, "a fresh string table has no module");
  Check(DEDUREVAD_VERSION_MAJOR >= 2 && DEDUREVAD_VERSION[0] != '\0', "the library's version");
  printf("dedurevad %s: %d failure(s)\n", DEDUREVAD_VERSION, g_failures);
  // Exits with 1 if any check failed.
  return g_failures == 0 ? 0 : 1;
}
