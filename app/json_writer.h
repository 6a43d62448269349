// A small writer of JSON documents for the status document: objects, arrays, strings and
// numbers, indented two blanks a level. Any bytes may be given as text: the result is always
// valid UTF-8 JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Appends text to out as a JSON string literal: quote and backslash escaped, control characters
// as \n, \r, \t or \u00XX, DEL as \u007f, valid UTF-8 sequences as they are, and every byte that
// is not part of a valid sequence (stray continuation bytes, overlong forms, surrogates, values
// above U+10FFFF, cut sequences) replaced by U+FFFD.
void AppendJsonString(std::string* out, std::string_view text);

// Writes one document. Calls must nest properly (Key only directly inside an object, before
// each value there); the writer does not check it.
class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view name);
  void String(std::string_view text);
  void Int(int64_t value);
  void UInt(uint64_t value);
  void Bool(bool value);
  void Null();
  // Key and value at once, inside an object.
  void StringField(std::string_view name, std::string_view text);
  void IntField(std::string_view name, int64_t value);
  void UIntField(std::string_view name, uint64_t value);
  void BoolField(std::string_view name, bool value);
  // The document so far; complete once every object and array is ended. Ends with a newline
  // after the outermost value.
  const std::string& Text() const { return out_; }

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine();

  std::string out_;
  std::vector<bool> empty_;  // per open level: nothing written in it yet
  bool afterKey_ = false;
};
