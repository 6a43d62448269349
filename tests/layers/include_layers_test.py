#!/usr/bin/env python3
"""The layer check itself: a tree whose includes go down the layers passes; each include that
runs against them (a table of cases) fails the check and is named with its file and line."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "include_layers.py")

# Files of a small tree whose includes all go down the layers.
CLEAN_TREE = {
    "platform/sys/env.h": '#pragma once\n#include <ctime>\n',
    "lib/database.h": '#include "platform/sys/env.h"\n',
    "core/settings.h": '#include "platform/sys/env.h"\n',
    "coord/alarm_outcome.cpp": '#include "core/settings.h"\n#include "lib/database.h"\n'
                               '#include "alarm_outcome.h"\n',
    "watchdog/watchdog_poller.cpp": '#include "coord/tcp_transport.h"\n',
    "app/worker_threads.cpp": '#include "coord/alarm_outcome.h"\n'
                              '#include "watchdog/watchdog_poller.h"\n',
    "ui/run_window.cpp": '#include "app/controller.h"\n#include <QApplication>\n',
}

# (file, include line, what the check must say): each one include against the layers.
WRONG_INCLUDES = [
    ("core/event_log.cpp", '#include "app/controller.h"', "core/ includes app/controller.h"),
    ("core/settings.cpp", '#include "coord/alarm_table.h"', "core/ includes coord/alarm_table.h"),
    ("coord/alarm_table.cpp", '#include "watchdog/host_table.h"',
     "coord/ includes watchdog/host_table.h"),
    ("coord/confirm_timeout.cpp", '  #  include "app/worker_threads.h"',
     "coord/ includes app/worker_threads.h"),
    ("watchdog/host_table.cpp", '#include "ui/master_dlg.h"', "watchdog/ includes ui/master_dlg.h"),
    ("app/main.cpp", '#include "ui/run_window.h"', "app/ includes ui/run_window.h"),
    ("lib/database.cpp", '#include "core/event_log.h"', "lib/ includes core/event_log.h"),
    ("platform/ini/profile.cpp", '#include "lib/database.h"', "platform/ includes lib/database.h"),
    ("platform/sys/env.cpp", '#include "../../core/settings.h"',
     "platform/ includes ../../core/settings.h"),
]


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a", encoding="utf-8") as f:
            f.write(text)


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class IncludeLayersTest(unittest.TestCase):
    def test_includes_that_go_down_the_layers_pass(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_TREE)
            result = run_check(root)
            self.assertEqual(result.returncode, 0, result.stdout)

    def test_each_include_against_the_layers_fails_and_is_named(self):
        for file, line, said in WRONG_INCLUDES:
            with self.subTest(file=file, include=line), tempfile.TemporaryDirectory() as root:
                write_tree(root, CLEAN_TREE)
                write_tree(root, {file: line + "\n"})
                result = run_check(root)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"{file}:", result.stdout)
                self.assertIn(said, result.stdout)
                self.assertIn("1 include(s) against the layers", result.stdout)


if __name__ == "__main__":
    unittest.main()
