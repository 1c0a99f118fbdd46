#!/usr/bin/env bash
# scripts/db-server start under folders that do not exist yet makes them, and stop removes them
# again, down to the folder that was there before (and not one that something else was put
# in). Run as root, a start under a folder the server's user cannot enter names that folder,
# and leaves nothing of what it made. Exits 77 (skipped) without a database server installed.
#   DbServerFoldersItMade.sh SCRIPT WORK_FOLDER
set -uo pipefail
SCRIPT="$1"
WORK="$2"
if ! ls /usr/lib/postgresql/*/bin/pg_ctl >/dev/null 2>&1; then
  echo "no database server installed"
  exit 77
fi
rm -rf "$WORK"
mkdir -p "$WORK"
chmod 755 "$WORK"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Three levels made, three removed; the work folder, there before, stays.
"$SCRIPT" start "$WORK/a/b/c" >/dev/null || fail "start a/b/c failed"
"$SCRIPT" stop "$WORK/a/b/c" || fail "stop a/b/c failed"
[ ! -e "$WORK/a" ] || fail "stop left $(cd "$WORK" && find a)"
[ -d "$WORK" ] || fail "stop removed the folder that was there before"

# Given relatively, and a folder above it that gets something else meanwhile: kept, with that.
(cd "$WORK" && "$SCRIPT" start d/e/f >/dev/null) || fail "start d/e/f failed"
touch "$WORK/d/other"
(cd "$WORK" && "$SCRIPT" stop d/e/f) || fail "stop d/e/f failed"
[ ! -e "$WORK/d/e" ] || fail "stop left d/e"
[ -f "$WORK/d/other" ] || fail "stop removed a folder holding something else"

if [ "$(id -u)" -eq 0 ]; then
  mkdir -m 700 "$WORK/private"
  if "$SCRIPT" start "$WORK/private/g/h" >/dev/null 2>"$WORK/err"; then
    "$SCRIPT" stop "$WORK/private/g/h"
    fail "start under a folder nobody cannot enter succeeded"
  fi
  grep -q "cannot enter $WORK/private," "$WORK/err" || fail "start did not name the folder that stops it: '$(cat "$WORK/err")'"
  [ -z "$(ls -A "$WORK/private")" ] || fail "the refused start left $(ls -A "$WORK/private")"
fi
[ "$failed" -eq 0 ] && rm -rf "$WORK"
exit "$failed"
