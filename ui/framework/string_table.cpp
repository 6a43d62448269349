// The string table by id and the dialog texts, looked up first in the language module and then
// in the program's own table.
#include "ui/framework/string_table.h"

#include <QStringList>
#include <cstring>

#include "core/program_strings.h"
#include "ui/framework/language_module.h"

namespace {

const char* FindString(const LanguageString* strings, int count, int id) {
  for (int i = 0; i < count; ++i)
    if (strings[i].id == id) return strings[i].text;
  return nullptr;
}

}  // namespace

QString LoadStringText(int id) {
  if (const LanguageTable* module = ActiveLanguageTable()) {
    // A module replaces the whole string table, as a resource module does: an id it lacks is
    // empty rather than taken from the program.
    const char* text = FindString(module->strings, module->stringCount, id);
    return text ? QString::fromUtf8(text) : QString();
  }
  const char* text = FindString(kProgramStrings, kProgramStringCount, id);
  return text ? QString::fromUtf8(text) : QString();
}

int LoadStringToBuffer(int id, char* buf, int size) {
  if (!buf || size <= 0) return 0;
  QByteArray text = LoadStringText(id).toUtf8();
  int n = static_cast<int>(text.size());
  if (n > size - 1) n = size - 1;
  memcpy(buf, text.constData(), static_cast<size_t>(n));
  buf[n] = '\0';
  return n;
}

QString DialogText(int dialogId, const char* source) {
  if (!source) return QString();
  if (const LanguageTable* module = ActiveLanguageTable()) {
    for (int i = 0; i < module->dialogTextCount; ++i) {
      const LanguageDialogText& t = module->dialogTexts[i];
      if (t.dialogId == dialogId && strcmp(t.source, source) == 0) return QString::fromUtf8(t.text);
    }
  }
  return QString::fromUtf8(source);
}

QString FormatMessageText(const QString& text, const QStringList& args) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    if (c == u'%' && i + 1 < text.size() && text[i + 1].isDigit() && text[i + 1] != u'0') {
      int n = text[i + 1].digitValue();
      if (n <= args.size()) {
        out += args[n - 1];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

QString TextFromBytes(const char* bytes) {
  if (!bytes) return QString();
  QByteArray data(bytes);
  QString text = QString::fromUtf8(data);
  if (text.contains(QChar::ReplacementCharacter) && !data.contains("\xEF\xBF\xBD"))
    return QString::fromLatin1(data);
  return text;
}
