#!/bin/sh
# Renders the man page with groff's man macros and every warning on, as man(1) would, and fails
# on any warning; then checks that it renders the sections an operator looks for.
# usage: man_page_lint.sh <man page source>
set -u
page=$1
warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warnings:"; echo "$warnings"; exit 1
fi
if command -v mandoc >/dev/null 2>&1; then
  lint=$(mandoc -Tlint -W warning "$page" 2>&1) || { echo "$lint"; exit 1; }
fi
text=$(MANWIDTH=100 LC_ALL=C.UTF-8 man -l "$page" 2>&1) || { echo "man -l failed"; exit 1; }
missing=0
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS SUBCOMMANDS CONFIGURATION ENVIRONMENT SYSTEMD \
    FILES SIGNALS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  echo "$text" | grep -q "^$heading\$" || { echo "section $heading missing"; missing=1; }
done
for word in "status --json" "status --check" check-config AllowedClients NOTIFY_SOCKET \
    WATCHDOG_USEC JOURNAL_STREAM SIGHUP SIGTERM; do
  echo "$text" | grep -q -- "$word" || { echo "\"$word\" not described"; missing=1; }
done
[ $missing -eq 0 ] && echo "man page: no warnings, every section there"
exit $missing
