// The string table by id and the dialog texts: taken from the loaded language module when it
// has them, otherwise the program's own texts.
#pragma once

#include <QString>

// The text of string id; empty when neither the language module nor the program has it.
QString LoadStringText(int id);
// The same as UTF-8 bytes into buf, cut to size - 1 and terminated; returns the length.
// Has the signature the UI-free models take for their texts.
int LoadStringToBuffer(int id, char* buf, int size);
// The text of a dialog's control or caption: the language module's translation of the
// program's own text source for dialog dialogId, or source itself.
QString DialogText(int dialogId, const char* source);
// Replaces %1, %2 ... in text by the arguments, as the platform's message formatting does.
QString FormatMessageText(const QString& text, const QStringList& args);
// Text of a byte string from the core (INI values, alarm files): UTF-8 when it is valid
// UTF-8, otherwise taken as Latin-1, so that no byte is lost.
QString TextFromBytes(const char* bytes);
