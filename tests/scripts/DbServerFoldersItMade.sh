#!/usr/bin/env bash
# scripts/db-server start under folders that do not exist yet makes them, and stop removes them
# again, down to the folder that was there before (and not one that something else was put
# in). Run as root, a start under a folder the server's user cannot enter names that folder,
# and leaves nothing of what it made. Exits 77 (skipped) without a database server installed.
# Run as root from a tree the server's user cannot enter (a clone in root's own home, 0700),
# it works in a folder of its own elsewhere, as scripts/test does for its servers; where the
# user cannot enter that one either, it says so and exits 77.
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
# Run as root, the server runs as the user nobody, who must enter the work folder.
if [ "$(id -u)" -eq 0 ] && ! runuser -u nobody -- test -x "$WORK"; then
  rm -rf "$WORK"
  WORK="$(mktemp -d)"
  chmod 755 "$WORK"
  if ! runuser -u nobody -- test -x "$WORK"; then
    echo "skipped: the user nobody, who runs the server, can enter neither $2 nor $WORK"
    rm -rf "$WORK"
    exit 77
  fi
  echo "the user nobody cannot enter $2: working in $WORK"
fi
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
