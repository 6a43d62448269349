#!/bin/sh
# Checks what libdedurevad exports: the library's classes and free functions (with their
# vtables and type information), template code the compiler emits beside them, and nothing of
# the table engine or of the library's inner seams. Argument: the shared library.
set -eu
lib="$1"
symbols=$(nm -D --defined-only -C "$lib" | cut -d' ' -f3-)
# Each symbol beside the name it defines: template arguments, parenthesised parts (the
# parameter list, decltype), a trailing const and the return type taken away ("bool __gnu_cxx::operator==<...>(...)" defines
# "__gnu_cxx::operator=="). Builds without optimisation emit the standard library's templates
# as weak symbols of their own, whatever their return type names.
named=$(printf '%s\n' "$symbols" | sed -e 'h' -e ':t' -e 's/<[^<>]*>//g' -e 's/([^()]*)//g' -e 'tt' \
  -e 's/ const$//' -e 's/.* \([^ ]*\)$/\1/' -e 'G' -e 's/\n/ = /')
classes='CCommPort|CDatabase|CDosFile|CLogFile|CNamedPipe|CPipeService|CLauncher|CUserProfile|CCommandLine|CResStrings|CDde|CModem|CDBRelation|CFileStat|CProcess'
functions='CommDevicePath|ParseCommSettings|PipeRoot|PipeDirectory|ShowLibraryMessage|SetLibraryMessageHandler'
unexpected=$(printf '%s\n' "$named" |
  grep -Ev " = (typeinfo|typeinfo name|vtable) for (($classes)\\b|std::|__gnu_cxx::)" |
  grep -Ev "^(($classes)::|($functions) = |std::|__gnu_cxx::)" | sed 's/^.* = //' || true)
[ -z "$unexpected" ] || { echo "exported by accident:"; echo "$unexpected"; exit 1; }
for wanted in 'CLogFile::CLogFile(char const*)' 'CLogFile::operator=(CLogFile const&)' \
    'CDatabase::Open(char const*)' 'CPipeService::Stop(int, int)' 'vtable for CDatabase' \
    'ParseCommSettings(char const*, CommSettings*)'; do
  printf '%s\n' "$symbols" | grep -qxF "$wanted" || { echo "not exported: $wanted"; exit 1; }
done
echo "exports as intended: $(printf '%s\n' "$symbols" | wc -l) symbols"
