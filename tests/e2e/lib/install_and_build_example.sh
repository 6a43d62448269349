#!/bin/sh
# Installs the class library (the library, and what building against it needs) from a build
# tree into a temporary prefix, builds the example program against it with CMake and with
# pkg-config, and runs both builds.
# Arguments: cmake command, build tree, examples source directory, C++ compiler.
set -eu
cmake="$1"
build="$2"
examples="$3"
cxx="$4"
work=$(mktemp -d "${TMPDIR:-/tmp}/dedurevad-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

"$cmake" --install "$build" --component library --prefix "$prefix"
"$cmake" --install "$build" --component development --prefix "$prefix"
for file in lib/libdedurevad.so include/dedurevad/named_pipe.h include/dedurevad/database.h \
    lib/cmake/dedurevad/dedurevadConfig.cmake lib/pkgconfig/dedurevad.pc; do
  test -e "$prefix/$file" || { echo "missing after install: $file"; exit 1; }
done

# Only the public headers are installed, the table engine's stays inside.
installed=$(cd "$prefix/include/dedurevad" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
expected="comm_port.h comm_settings.h database.h dos_file.h export.h library_classes.h \
library_message.h named_pipe.h pipe_service.h version.h "
[ "$installed" = "$expected" ] || { echo "installed headers: $installed"; exit 1; }

# Every installed header compiles on its own.
for header in "$prefix"/include/dedurevad/*.h; do
  printf '#include <dedurevad/%s>\n' "$(basename "$header")" > "$work/one.cpp"
  "$cxx" -std=c++17 -fsyntax-only -I"$prefix/include" "$work/one.cpp"
done

# The CMake package.
"$cmake" -S "$examples" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx"
"$cmake" --build "$work/build"
mkdir "$work/run" "$work/pipes"
DEDUREVAD_PIPE_DIR="$work/pipes" "$work/build/library_example" "$work/run"

# The pkg-config file.
if command -v pkg-config >/dev/null 2>&1; then
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs dedurevad)
  # shellcheck disable=SC2086
  "$cxx" -std=c++17 -o "$work/example_pc" "$examples/library_example.cpp" $flags \
    -Wl,-rpath,"$prefix/lib"
  rm -rf "$work/run"/*
  DEDUREVAD_PIPE_DIR="$work/pipes" "$work/example_pc" "$work/run"
fi
echo "package test passed"
