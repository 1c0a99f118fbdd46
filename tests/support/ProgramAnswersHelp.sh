#!/usr/bin/env bash
# A program answers --help with its usage on stdout (exit 0), and refuses an unknown argument
# with its name and that usage on stderr (exit 2), both before it makes anything: run in an
# empty scratch folder that is also its home, installation and settings folder, the folder
# stays empty, and so does the runtime folder the session gives it (Qt's, which exists).
#   ProgramAnswersHelp.sh PROGRAM WORK_FOLDER WORD...   (each WORD must be in the usage)
set -uo pipefail
PROGRAM="$1"
WORK="$2"
shift 2
rm -rf "$WORK"
mkdir -p "$WORK/scratch" "$WORK/runtime"
chmod 700 "$WORK/runtime"
SCRATCH="$WORK/scratch"
export HOME="$SCRATCH" BRELITH_HOME="$SCRATCH/brelith" XDG_CONFIG_HOME="$SCRATCH/config"
export XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$SCRATCH/tmp" BRELITH_IPC_PREFIX="help$$_"
export QT_QPA_PLATFORM=offscreen

failed=0
fail() { echo "FAIL: $*"; failed=1; }
nothingMade() {
  local made
  made="$(cd "$SCRATCH" && find . -mindepth 1 | head -20)$(cd "$WORK/runtime" && find . -mindepth 1 | head -20)"
  [ -z "$made" ] || fail "$1 made: $made"
  [ -z "$(ls /dev/shm 2>/dev/null | grep "^help$$_")" ] || fail "$1 made shared memory"
}
name="$(basename "$PROGRAM")"

# --help answers without a display too.
help="$(cd "$SCRATCH" && env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$PROGRAM" --help 2>"$WORK/help.err")"
rc=$?
[ "$rc" -eq 0 ] || fail "$name --help exited $rc: $(cat "$WORK/help.err")"
[[ "$help" == *"$name"* ]] || fail "$name --help printed no usage naming it: '$help'"
for word in "$@"; do
  [[ "$help" == *"$word"* ]] || fail "$name --help does not name $word: '$help'"
done
nothingMade "$name --help"

for unknown in --no-such-option other; do
  (cd "$SCRATCH" && "$PROGRAM" "$unknown" >"$WORK/unknown.out" 2>"$WORK/unknown.err")
  rc=$?
  [ "$rc" -eq 2 ] || fail "$name $unknown exited $rc"
  err="$(cat "$WORK/unknown.err")"
  [[ "$err" == *"unknown argument: $unknown"* ]] || fail "$name $unknown did not name it: '$err'"
  [[ "$err" == *"$help"* ]] || fail "$name $unknown did not give its usage: '$err'"
  [ ! -s "$WORK/unknown.out" ] || fail "$name $unknown wrote on stdout: '$(cat "$WORK/unknown.out")'"
  nothingMade "$name $unknown"
done
[ "$failed" -eq 0 ] && rm -rf "$WORK"
exit "$failed"
