// The status document's JSON writer: escaping with UTF-8 validation, and indentation.
#include "app/json_writer.h"

#include <cstdio>

namespace {
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at text[i], or 0 when the byte there starts none.
size_t ValidSequenceLength(std::string_view text, size_t i) {
  // Reads text[k] as an unsigned byte so that lead bytes compare as 0x80 to 0xFF.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  size_t len;
  unsigned lowest;
  unsigned code;
  // The lead-byte ranges leave out 0xC0, 0xC1 and 0xF5 to 0xFF, which can only start overlong or
  // out-of-range sequences.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, lowest = 0x80, code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, lowest = 0x800, code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, lowest = 0x10000, code = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms, code points past U+10FFFF and surrogates. For example E0 80 80 decodes
  // to 0, which is below 0x800.
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return len;
}
}  // namespace

void AppendJsonString(std::string* out, std::string_view text) {
  out->push_back('"');
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t len = ValidSequenceLength(text, i);
      // Only the bad byte is replaced and skipped, so the bytes after it are examined again:
      // "\xC3(" becomes U+FFFD followed by "(".
      if (len == 0) {
        out->append(kReplacement);
        ++i;
      } else {
        out->append(text.substr(i, len));
        i += len;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out->append(escaped);
        } else {
          out->push_back(static_cast<char>(c));
        }
    }
  }
  out->push_back('"');
}

void JsonWriter::NewLine() {
  out_.push_back('\n');
  // Indents by two spaces for each container that is open.
  out_.append(2 * empty_.size(), ' ');
}

// A value after a key stays on the key's line. A top-level value needs nothing before it.
// Otherwise a comma goes before every member except the first, then a new indented line.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // empty_ holds one flag per open container, true until its first member is written.
  if (empty_.empty()) return;
  if (!empty_.back()) out_.push_back(',');
  empty_.back() = false;
  NewLine();
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_.push_back(bracket);
  empty_.push_back(true);
}

void JsonWriter::Close(char bracket) {
  bool wasEmpty = empty_.back();
  empty_.pop_back();
  // An empty container closes on its own line, giving "{}"; closing the outermost one ends the
  // document with a newline.
  if (!wasEmpty) NewLine();
  out_.push_back(bracket);
  if (empty_.empty()) out_.push_back('\n');
}

void JsonWriter::BeginObject() {
  Open('{');
}
void JsonWriter::EndObject() {
  Close('}');
}
void JsonWriter::BeginArray() {
  Open('[');
}
void JsonWriter::EndArray() {
  Close(']');
}

void JsonWriter::Key(std::string_view name) {
  BeforeValue();
  AppendJsonString(&out_, name);
  out_.append(": ");
  // afterKey_ makes the next value follow the ": " directly, with no comma or new line.
  afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendJsonString(&out_, text);
}

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  out_.append(std::to_string(value));
}

void JsonWriter::UInt(uint64_t value) {
  BeforeValue();
  out_.append(std::to_string(value));
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_.append(value ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  out_.append("null");
}

void JsonWriter::StringField(std::string_view name, std::string_view text) {
  Key(name);
  String(text);
}

void JsonWriter::IntField(std::string_view name, int64_t value) {
  Key(name);
  Int(value);
}

void JsonWriter::UIntField(std::string_view name, uint64_t value) {
  Key(name);
  UInt(value);
}

void JsonWriter::BoolField(std::string_view name, bool value) {
  Key(name);
  Bool(value);
}
