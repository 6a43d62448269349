// Tables exchanged with independent dBase programs: tables written by python3-dbf and by
// shapelib's tools are read by our engine with the values those programs' readers see, and
// tables written through CDatabase are read by python3-dbfread and shapelib's dbfdump.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "lib/database.h"
#include "platform/xbase/xbase.h"
#include "tests/support/outside_programs.h"
#include "tests/support/temp_dir.h"

#ifndef DBF_ORACLE_SCRIPT
#error DBF_ORACLE_SCRIPT must name dbf_oracle.py
#endif

namespace {

// Shared by every test: each SetUp resets it with XbInitContext, and OurTypedDump and OurTextDump
// open tables through it.
XbContext g_context;

// Trims any of chars from both ends. "  12 " becomes "12". A string made only of those characters
// becomes "", because the first erase removes everything.
std::string Strip(std::string s, const char* chars = " ") {
  size_t end = s.find_last_not_of(chars);
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s.erase(
      0, s.find_first_not_of(chars) == std::string::npos ? s.size() : s.find_first_not_of(chars));
}

// Removes trailing blanks and NULs only, so "  lead" keeps its leading blanks, just as the typed
// dump expects.
std::string RightStrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// A field's value written the way the python oracle prints what dbfread gives.
std::string TypedValue(XbField* f) {
  char buf[kXbMaxFieldWidth + 1];
  XbFieldCopyText(f, buf, sizeof buf);
  std::string s(buf);
  // N and F fields give Python-style numbers. "  3.25" is stripped and parsed, written in
  // scientific form as 3.25e+00, and since its exponent 0 lies in [-4, 16) it is rewritten in
  // fixed form as "3.25". A value of 3 prints fixed as "3" and gets ".0" added.
  switch (XbFieldType(f)) {
    case 'N':
    case 'F': {
      s = Strip(s, " *");  // a number too wide for its field is stored as asterisks
      if (s.empty()) return "None";
      // A value with no point is printed as a Python int, so "  42" becomes "42".
      if (s.find('.') == std::string::npos) return std::to_string(strtoll(s.c_str(), nullptr, 10));
      // Python's repr: the shortest digits, in fixed notation unless the exponent is below -4
      // or 16 and above.
      double value = strtod(s.c_str(), nullptr);
      char out[400];
      // to_chars with no precision writes the shortest digits that read back as the same double.
      auto r = std::to_chars(out, out + sizeof out, value, std::chars_format::scientific);
      std::string text(out, r.ptr);
      int exponent = atoi(text.c_str() + text.find('e') + 1);
      if (exponent >= -4 && exponent < 16) {
        r = std::to_chars(out, out + sizeof out, value, std::chars_format::fixed);
        text.assign(out, r.ptr);
        if (text.find('.') == std::string::npos) text += ".0";
      }
      return text;
    }
    case 'L':
      // find_first_of(...) == 0 means the first character is in the set. Any other first
      // character, including a blank or '?', gives None.
      if (s.find_first_of("TtYy") == 0) return "True";
      if (s.find_first_of("FfNn") == 0) return "False";
      return "None";
    case 'D':
      s = Strip(s);
      // "20240301" becomes "2024-03-01". A blank date or "00000000" gives None.
      if (s.empty() || s == "00000000") return "None";
      return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
    default:
      return RightStrip(s);
  }
}

// Writes one name:type:width:decimals entry per field, in field order, which is the layout
// kFieldsLine spells out.
std::string FieldsLine(XbTable* t) {
  std::string line = "fields";
  for (int i = 1; i <= XbFieldCount(t); ++i) {
    XbField* f = XbFieldAt(t, i);
    line += " " + std::string(XbFieldName(f)) + ":" + XbFieldType(f) + ":" +
            std::to_string(XbFieldWidth(f)) + ":" + std::to_string(XbFieldDecimals(f));
  }
  return line + "\n";
}

// Our engine's reading in the oracle's format: the field line, then the live records, then
// the deleted ones, each in file order.
std::string OurTypedDump(const std::string& path) {
  // Returns a marker string instead of a dump, so that a failed open shows up in the comparison.
  XbTable* t = XbOpen(&g_context, path.c_str());
  if (!t) return "(not opened)";
  std::string live, deleted;
  for (uint32_t r = 1; r <= XbRecCount(t); ++r) {
    XbGo(t, r);
    std::string line;
    for (int i = 1; i <= XbFieldCount(t); ++i) {
      line += (i > 1 ? "|" : "") + TypedValue(XbFieldAt(t, i));
    }
    (XbDeleted(t) ? deleted : live) += (XbDeleted(t) ? "*" : " ") + line + "\n";
  }
  // Live records come before deleted ones whatever their order in the file. Each line starts with
  // "*" if the record is deleted and " " if it is live.
  std::string dump = FieldsLine(t) + live + deleted;
  XbClose(t);
  return dump;
}

// Our engine's reading as lines "<mark>value|value..." with every value stripped of blanks.
std::string OurTextDump(const std::string& path) {
  // Unlike OurTypedDump, records stay in file order and every value is stripped of blanks at both
  // ends.
  XbTable* t = XbOpen(&g_context, path.c_str());
  if (!t) return "(not opened)";
  std::string dump;
  for (uint32_t r = 1; r <= XbRecCount(t); ++r) {
    XbGo(t, r);
    dump += XbDeleted(t) ? "*" : " ";
    for (int i = 1; i <= XbFieldCount(t); ++i) {
      char buf[kXbMaxFieldWidth + 1];
      XbFieldCopyText(XbFieldAt(t, i), buf, sizeof buf);
      dump += (i > 1 ? "|" : "") + Strip(buf);
    }
    dump += "\n";
  }
  XbClose(t);
  return dump;
}

std::string DbfreadDump(const std::string& path) {
  std::string out;
  // Runs the python oracle's read mode with the path in single quotes. A nonzero exit gives a
  // marker string that matches no dump.
  int rc = RunCommand("/usr/bin/python3 " DBF_ORACLE_SCRIPT " read '" + path + "'", &out);
  return rc == 0 ? out : "(dbfread failed)";
}

// shapelib's raw dump (dbfdump -m -r) in the format of OurTextDump.
std::string DbfdumpDump(const std::string& path) {
  // Turns dbfdump's text into the same "<mark>value|value" lines that OurTextDump writes.
  std::string out;
  if (RunCommand("dbfdump -m -r '" + path + "'", &out) != 0) return "(dbfdump failed)";
  std::istringstream in(out);
  std::string dump, record;
  bool deleted = false, any = false;
  int fields = 0;
  // Writes out the record collected so far, but only after a "Record: " line has been seen. Text
  // before the first record is therefore cleared and never written.
  auto finish = [&] {
    if (any) dump += (deleted ? "*" : " ") + record + "\n";
    record.clear();
    deleted = false;
    fields = 0;
  };
  // The counter puts a "|" before every value except the first in the record.
  auto add = [&](const std::string& value) { record += (fields++ ? "|" : "") + Strip(value); };
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Record: ", 0) == 0) {
      finish();
      any = true;
    } else if (line == "(DELETED)") {
      deleted = true;
    } else if (size_t colon = line.find(": "); colon != std::string::npos) {
      add(line.substr(colon + 2));
    } else if (size_t colon = line.find(':'); colon != std::string::npos) {
      add(line.substr(colon + 1));
    }
  }
  // Writes out the last record, which no later "Record: " line would flush.
  finish();
  return dump;
}

class InteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XbInitContext(&g_context);
    // Skips rather than fails when the outside readers or shapelib's tools are not installed.
    if (!HavePythonModules("dbf dbfread")) GTEST_SKIP() << "python3-dbf or python3-dbfread missing";
    if (!HaveProgram("dbfcreate") || !HaveProgram("dbfadd") || !HaveProgram("dbfdump")) {
      GTEST_SKIP() << "shapelib tools missing";
    }
  }
  // Writes the oracle's five-field table through CDatabase: rows of text values.
  std::string WriteOurTable(const std::vector<std::vector<const char*>>& rows,
                            const std::vector<uint32_t>& deleted) {
    // Every value is stored as text with Replace. The deleted list holds 1-based record numbers,
    // which are deleted only after all rows have been appended.
    const FIELD4INFO fields[] = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}, {"PRICE", 'F', 8, 2},
                                 {"FLAG", 'L', 1, 0},  {"DAY", 'D', 8, 0}, {nullptr, 0, 0, 0}};
    const char* names[] = {"NAME", "QTY", "PRICE", "FLAG", "DAY"};
    std::string path = dir_.File("ours.dbf");
    CDatabase db;
    EXPECT_EQ(db.Create(path.c_str(), fields), 1);
    db.SetFlush(0);
    for (const auto& row : rows) {
      EXPECT_EQ(db.Append(), 1);
      for (size_t i = 0; i < row.size(); ++i) db.Replace(names[i], row[i]);
    }
    for (uint32_t r : deleted) {
      db.Go(r);
      db.Delete();
    }
    db.Flush();
    db.Close();
    return path;
  }
  TempDir dir_;
};

// The field line every reader must give for the five-field table used by both the oracle and
// WriteOurTable.
const char kFieldsLine[] = "fields NAME:C:10:0 QTY:N:5:0 PRICE:F:8:2 FLAG:L:1:0 DAY:D:8:0\n";

// In file order the records are Alpha, Beta, lead and the blank-named one. The dump lists Beta and
// the blank one last because they are deleted.
TEST_F(InteropTest, TablesWrittenByPythonDbfReadTheSame) {
  std::string path = dir_.File("py.dbf");
  ASSERT_EQ(RunCommand("/usr/bin/python3 " DBF_ORACLE_SCRIPT " write '" + path + "'", nullptr), 0);
  std::string ours = OurTypedDump(path);
  EXPECT_EQ(ours, DbfreadDump(path));
  EXPECT_EQ(ours, std::string(kFieldsLine) +
                      " Alpha|42|3.25|True|2024-03-01\n"
                      " lead|0|-12.75|True|1999-12-31\n"
                      "*Beta|-7|0.5|False|None\n"
                      "*|99999|12345.67|False|2000-02-29\n");
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  EXPECT_EQ(db.RecCount(), 4u);
  // Record 2 is the deleted Beta: its QTY reads as -7 and its empty date as "".
  db.Go(2);
  int qty = 0;
  char text[11];
  EXPECT_EQ(db.Read("QTY", &qty), 1);
  EXPECT_EQ(qty, -7);
  EXPECT_EQ(db.Read("DAY", text), 1);
  EXPECT_STREQ(text, "");
  db.Top();
  // Searching from the top finds "lead" as record 3, its place in the file.
  EXPECT_EQ(db.Find("NAME", "lead"), 3u);
  db.Close();
}

TEST_F(InteropTest, EmptyTablesWrittenByPythonDbfReadTheSame) {
  std::string path = dir_.File("empty.dbf");
  ASSERT_EQ(
      RunCommand("/usr/bin/python3 " DBF_ORACLE_SCRIPT " write-empty '" + path + "'", nullptr), 0);
  EXPECT_EQ(OurTypedDump(path), kFieldsLine);
  EXPECT_EQ(DbfreadDump(path), kFieldsLine);
}

TEST_F(InteropTest, TablesWrittenByShapelibToolsReadTheSame) {
  std::string path = dir_.File("shp.dbf");
  // With AMOUNT given 3 decimals, dbfadd's 1.5 is stored as "1.500". The shell quotes make 'two
  // words' one value.
  ASSERT_EQ(RunCommand("dbfcreate '" + path + "' -s TY1 10 -n STATUS 4 0 -n AMOUNT 10 3", nullptr),
            0);
  std::string empty;
  EXPECT_EQ(OurTextDump(path), "");  // no records yet
  const char* rows[] = {"EXT 3 1.5", "GSM -1 -2.125", "'two words' 0 123456.789", "INT 9999 0"};
  for (const char* row : rows) {
    ASSERT_EQ(RunCommand("dbfadd '" + path + "' " + row, nullptr), 0) << row;
  }
  std::string ours = OurTextDump(path);
  EXPECT_EQ(ours, DbfdumpDump(path));
  EXPECT_EQ(ours,
            " EXT|3|1.500\n"
            " GSM|-1|-2.125\n"
            " two words|0|123456.789\n"
            " INT|9999|0.000\n");
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  char text[11];
  db.Go(3);
  EXPECT_EQ(db.Read("TY1", text), 1);
  EXPECT_STREQ(text, "two words");
  db.Close();
}

// The typed dump keeps the leading blanks of "  lead" and moves the deleted records 2 and 4 last.
// The text dump strips the blanks and keeps file order.
TEST_F(InteropTest, TablesWrittenByUsReadTheSameByDbfreadAndDbfdump) {
  std::string path = WriteOurTable({{"Alpha", "42", "3.25", "T", "20240301"},
                                    {"Beta", "-7", "0.5", "F", ""},
                                    {"  lead", "0", "-12.75", "Y", "19991231"},
                                    {"", "99999", "12345.67", "N", "20000229"}},
                                   {2, 4});
  const std::string expected = std::string(kFieldsLine) +
                               " Alpha|42|3.25|True|2024-03-01\n"
                               "   lead|0|-12.75|True|1999-12-31\n"
                               "*Beta|-7|0.5|False|None\n"
                               "*|99999|12345.67|False|2000-02-29\n";
  EXPECT_EQ(DbfreadDump(path), expected);
  EXPECT_EQ(OurTypedDump(path), expected);
  std::string text = OurTextDump(path);
  EXPECT_EQ(DbfdumpDump(path), text);
  EXPECT_EQ(text,
            " Alpha|42|3.25|T|20240301\n"
            "*Beta|-7|0.5|F|\n"
            " lead|0|-12.75|Y|19991231\n"
            "*|99999|12345.67|N|20000229\n");
  std::string header;
  ASSERT_EQ(RunCommand("dbfdump -h '" + path + "'", &header), 0);
  // A field declared with type 'F' and 2 decimals must show in dbfdump's header as a Double.
  EXPECT_NE(header.find("Type=F/Double, Title=`PRICE', Width=8, Decimals=2"), std::string::npos)
      << header;
}

// For an empty table dbfdump prints no records at all, while dbfread still prints the field line.
TEST_F(InteropTest, EmptyTablesWrittenByUsReadTheSame) {
  std::string path = WriteOurTable({}, {});
  EXPECT_EQ(DbfreadDump(path), kFieldsLine);
  EXPECT_EQ(DbfdumpDump(path), "");
  std::string header;
  ASSERT_EQ(RunCommand("dbfdump -h '" + path + "'", &header), 0);
  EXPECT_NE(header.find("Title=`DAY', Width=8"), std::string::npos) << header;
}

// Every kind and width Create accepts, filled through CDatabase, reads the same in dbfread (as
// typed values) and in shapelib's dbfdump (as stored text) as in our engine.
TEST_F(InteropTest, EveryTableCreateAcceptsReadsTheSameElsewhere) {
  struct Value {
    const char* field;
    const char* text;  // stored with Replace(text) unless nullptr
    int number;        // else stored with Replace(number)
  };
  struct Case {
    const char* what;
    std::vector<FIELD4INFO> fields;
    std::vector<std::vector<Value>> rows;
  };
  const std::string wide(254, 'w');
  const std::string widest(255, 'x');
  const std::vector<Case> cases = {
      {"character widths",
       {{"C1", 'C', 1, 0}, {"C254", 'C', 254, 0}, {"C255", 'c', 255, 0}},
       {{{"C1", "a", 0}, {"C254", wide.c_str(), 0}, {"C255", widest.c_str(), 0}},
        {{"C1", "", 0}, {"C254", "  lead and trail  ", 0}, {"C255", "x", 0}}}},
      {"numbers",
       {{"N1", 'N', 1, 0}, {"N19_4", 'n', 19, 4}, {"F20_10", 'F', 20, 10}, {"N5", 'N', 5, 0}},
       {{{"N1", nullptr, 7},
         {"N19_4", "-123456789.1234", 0},
         {"F20_10", "3.1415926535", 0},
         {"N5", nullptr, -9999}},
        {{"N1", nullptr, -1}, {"N19_4", nullptr, 42}, {"F20_10", "", 0}, {"N5", nullptr, 123456}},
        {{"N1", "", 0}, {"N19_4", "0.0001", 0}, {"F20_10", nullptr, -3}, {"N5", " 12 ", 0}}}},
      {"logical and date",
       {{"FLAG", 'l', 0, 0}, {"DAY", 'd', 0, 0}, {"YES", 'L', 1, 0}},
       {{{"FLAG", "T", 0}, {"DAY", "20240229", 0}, {"YES", nullptr, 1}},
        {{"FLAG", "f", 0}, {"DAY", nullptr, 19991231}, {"YES", nullptr, 0}},
        {{"FLAG", "?", 0}, {"DAY", nullptr, 0}, {"YES", "Y", 0}}}},
      {"no records", {{"ONLY", 'C', 3, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FIELD4INFO> fields = c.fields;
    // The field list must end with a null-named entry.
    fields.push_back({nullptr, 0, 0, 0});
    // Every case creates its table again at the same path.
    std::string path = dir_.File("kinds.dbf");
    CDatabase db;
    ASSERT_EQ(db.Create(path.c_str(), fields.data()), 1);
    for (const auto& row : c.rows) {
      ASSERT_EQ(db.Append(), 1);
      for (const Value& v : row) {
        EXPECT_EQ(v.text ? db.Replace(v.field, v.text) : db.Replace(v.field, v.number), 1)
            << v.field;
      }
    }
    db.Close();
    EXPECT_EQ(DbfreadDump(path), OurTypedDump(path));
    EXPECT_EQ(DbfdumpDump(path), OurTextDump(path));
  }
}

}  // namespace
