// The status document's JSON writer: escaping of any bytes into valid UTF-8 JSON, and the
// layout of nested objects and arrays.
#include "app/json_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/outside_programs.h"
#include "tests/support/temp_dir.h"

namespace {

// AppendJsonString appends the complete literal, quotes included, so an empty input gives two
// quote characters.
std::string Literal(const std::string& bytes) {
  std::string out;
  AppendJsonString(&out, bytes);
  return out;
}

TEST(JsonStringTest, EveryKindOfByteIsWrittenAsValidJson) {
  const struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "Fire hall", "\"Fire hall\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"newline, CR, tab", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {"other controls and DEL", std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {"a NUL inside", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"two-byte UTF-8", "Z\xC3\xBCrich", "\"Z\xC3\xBCrich\""},
      {"three-byte UTF-8", "\xE2\x82\xAC", "\"\xE2\x82\xAC\""},
      {"four-byte UTF-8", "\xF0\x9F\x94\xA5", "\"\xF0\x9F\x94\xA5\""},
      {"Latin-1 byte of a Windows file", "Z\xFCrich", "\"Z\xEF\xBF\xBDrich\""},
      {"stray continuation byte", "\x80", "\"\xEF\xBF\xBD\""},
      {"overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong three-byte", "\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"above U+10FFFF", "\xF4\x90\x80\x80",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"sequence cut at the end", "a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"sequence cut by ASCII", "\xE2\x82x", "\"\xEF\xBF\xBD\xEF\xBF\xBDx\""},
      {"empty", "", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Literal(c.in), c.out) << c.what;
}

// python3's json module, strict about UTF-8, reads every literal; valid UTF-8 comes back
// unchanged and anything else carries the replacement character.
TEST(JsonStringTest, RandomBytesReadBackByAnotherJsonReader) {
  if (!HavePythonModules("json")) GTEST_SKIP() << "no python3";
  // A fixed seed makes the same 3000 strings on every run.
  std::mt19937 random(14);
  std::string inputs, doc = "[";
  for (int i = 0; i < 3000; ++i) {
    std::string bytes;
    // Lengths 0 to 11, so empty strings are among the inputs.
    const int len = static_cast<int>(random() % 12);
    for (int k = 0; k < len; ++k) {
      // When r % 3 == 0 the byte is r % 0x80 (ASCII or control), otherwise 0x80 plus seven higher
      // bits of r; r = 9 gives 0x09.
      const unsigned r = random();
      // Mostly bytes around the UTF-8 lead and continuation ranges, some ASCII and controls.
      bytes += static_cast<char>(r % 3 == 0 ? r % 0x80 : 0x80 + (r >> 8) % 0x80);
    }
    // Each input becomes one hex line, so the script rebuilds exactly those bytes; an empty input
    // becomes an empty line.
    for (unsigned char c : bytes) {
      char hex[3];
      snprintf(hex, sizeof hex, "%02x", c);
      inputs += hex;
    }
    inputs += "\n";
    // The comma goes before each element after the first, keeping the array valid.
    if (i > 0) doc += ",";
    AppendJsonString(&doc, bytes);
  }
  doc += "]";
  TempDir dir;
  ASSERT_TRUE(WriteFileText(dir.path() + "/in.txt", inputs));
  ASSERT_TRUE(WriteFileText(dir.path() + "/doc.json", doc));
  // The script decodes the whole document as strict UTF-8, which fails if any literal is invalid;
  // an input that decodes must come back equal, and any other must contain U+FFFD and, without it,
  // equal the input decoded with bad bytes dropped.
  ASSERT_TRUE(WriteFileText(
      dir.path() + "/check.py",
      "import json, sys\n"
      "d = sys.argv[1]\n"
      "doc = json.loads(open(d + '/doc.json', 'rb').read().decode('utf-8'))\n"
      "ins = [bytes.fromhex(l) for l in open(d + '/in.txt').read().split('\\n')[:-1]]\n"
      "assert len(doc) == len(ins), (len(doc), len(ins))\n"
      "bad = 0\n"
      "for b, s in zip(ins, doc):\n"
      "  try:\n"
      "    ok = s == b.decode('utf-8')\n"
      "  except UnicodeDecodeError:\n"
      "    ok = '\\ufffd' in s and s.replace('\\ufffd', '') == "
      "b.decode('utf-8', 'ignore')\n"
      "  bad += not ok\n"
      "print(len(doc), bad)\n"));
  std::string out;
  // The script prints the number of strings and of mismatches.
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + dir.path() + "/check.py " + dir.path(), &out), 0);
  EXPECT_EQ(out, "3000 0\n");
}

// Each level indents by two spaces, the comma ends the line, a key is followed by ": ", an empty
// array stays "[]" on one line, the largest 64-bit value is written in full and the text ends in a
// newline.
TEST(JsonWriterTest, NestedObjectsAndArraysAreIndentedAndSeparated) {
  JsonWriter w;
  w.BeginObject();
  w.Key("n");
  w.Int(-3);
  w.Key("list");
  w.BeginArray();
  w.UInt(18446744073709551615ull);
  w.Bool(true);
  w.Null();
  w.EndArray();
  w.Key("empty");
  w.BeginArray();
  w.EndArray();
  w.Key("o");
  w.BeginObject();
  w.Key("s");
  w.String("x");
  w.EndObject();
  w.EndObject();
  EXPECT_EQ(w.Text(),
            "{\n"
            "  \"n\": -3,\n"
            "  \"list\": [\n"
            "    18446744073709551615,\n"
            "    true,\n"
            "    null\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"o\": {\n"
            "    \"s\": \"x\"\n"
            "  }\n"
            "}\n");
}

}  // namespace
