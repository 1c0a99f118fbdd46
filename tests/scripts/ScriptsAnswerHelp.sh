#!/usr/bin/env bash
# Every script of scripts/ answers --help with its usage on stdout (exit 0), and refuses an
# unknown option with that usage on stderr (exit 2), both before doing anything: the commands
# a script's work starts with (packages, build, server) are stand-ins here that leave a mark.
#   ScriptsAnswerHelp.sh SCRIPTS_FOLDER WORK_FOLDER
set -uo pipefail
SCRIPTS="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK/bin" "$WORK/marks"
for tool in cmake ninja dpkg-query apt-get sudo runuser initdb pg_ctl ctest; do
  printf '#!/bin/sh\ntouch "%s/marks/%s"\nexit 1\n' "$WORK" "$tool" >"$WORK/bin/$tool"
  chmod +x "$WORK/bin/$tool"
done
export PATH="$WORK/bin:$PATH"

failed=0
fail() { echo "FAIL: $*"; failed=1; }
count=0
for script in "$SCRIPTS"/*; do
  [ -f "$script" ] && [ -x "$script" ] || continue
  name="scripts/$(basename "$script")"
  count=$((count + 1))
  help="$("$script" --help 2>"$WORK/help.err")"
  rc=$?
  [ "$rc" -eq 0 ] || fail "$name --help exited $rc: $(cat "$WORK/help.err")"
  [[ "$help" == *"$name"* ]] || fail "$name --help printed no usage naming it: '$help'"
  "$script" --no-such-option >"$WORK/unknown.out" 2>"$WORK/unknown.err"
  rc=$?
  [ "$rc" -eq 2 ] || fail "$name --no-such-option exited $rc"
  [[ "$(cat "$WORK/unknown.err")" == *"$help"* ]] || fail "$name --no-such-option did not give its usage: '$(cat "$WORK/unknown.err")'"
  [ ! -s "$WORK/unknown.out" ] || fail "$name --no-such-option wrote on stdout: '$(cat "$WORK/unknown.out")'"
  ran="$(ls "$WORK/marks")"
  [ -z "$ran" ] || fail "$name ran $ran before answering"
  rm -f "$WORK/marks/"*
done
[ "$count" -gt 0 ] || fail "no script found in $SCRIPTS"
[ "$failed" -eq 0 ] && rm -rf "$WORK"
exit "$failed"
