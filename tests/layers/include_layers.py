#!/usr/bin/env python3
"""The layer rule on #include lines: platform <- core <- coord, watchdog <- app <- ui, and lib
standing on platform alone. Every quoted include of a source folder must name a folder at its
own level or below; prints each include that runs against the rule and exits 1 when there is one.

usage: include_layers.py SOURCE_DIR
"""
import os
import re
import sys

# What the files of each folder may include (their own folder always).
ALLOWED = {
    "platform": {"platform"},
    "lib": {"lib", "platform"},
    "core": {"core", "platform"},
    "coord": {"coord", "core", "lib", "platform"},
    # The poller speaks the coordination's transport; the coordination never asks the watchdog.
    "watchdog": {"watchdog", "coord", "core", "lib", "platform"},
    "app": {"app", "coord", "watchdog", "core", "lib", "platform"},
    "ui": {"ui", "app", "coord", "watchdog", "core", "lib", "platform"},
    # The stand-in programs use the class library and the keys' defaults (a header of constants).
    "tools": {"tools", "core", "lib", "platform"},
}
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def included_folder(root, source, name):
    """The top folder an include names: "core/x.h" is core; a relative name is resolved beside
    the including file (so "../app/x.h" is found out too)."""
    top = name.split("/", 1)[0]
    if "/" in name and top in ALLOWED and not name.startswith("."):
        return top
    resolved = os.path.normpath(os.path.join(os.path.dirname(source), name))
    relative = os.path.relpath(resolved, root)
    return relative.split(os.sep, 1)[0]


def violations(root):
    found = []
    for folder, allowed in sorted(ALLOWED.items()):
        base = os.path.join(root, folder)
        for directory, _, files in sorted(os.walk(base)):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                source = os.path.join(directory, file)
                with open(source, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = included_folder(root, source, match.group(1))
                        if target in ALLOWED and target not in allowed:
                            where = os.path.relpath(source, root)
                            found.append(f"{where}:{number}: {folder}/ includes {match.group(1)} "
                                         f"({target}/ is above it)")
    return found


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    root = os.path.abspath(sys.argv[1])
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layers "
              "platform <- core <- coord, watchdog <- app <- ui (lib on platform alone)")
        return 1
    print("every include goes down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
