#!/usr/bin/env bash
# volbren-prepare as a user meets it. Usage: cli_test.sh PROGRAM DEMO_SONG
set -euo pipefail
prog=$1
demo=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$prog" --help | grep -q -- '--sections' || fail "--help"
"$prog" --version | grep -q '^volbren-prepare [0-9]' || fail "--version"
set +e
"$prog" 2>"$dir/err"; rc=$?
set -e
[ "$rc" -eq 2 ] && grep -q "no input file" "$dir/err" || fail "no arguments: rc $rc"

# Bad input: one line on stderr, non-zero, nothing written.
printf 'not midi' >"$dir/bad.mid"
if (cd "$dir" && "$prog" bad.mid 2>err); then fail "bad input accepted"; fi
[ "$(wc -l <"$dir/err")" -eq 1 ] || fail "bad input: $(cat "$dir/err")"
[ ! -e "$dir/Output.mid" ] || fail "bad input wrote Output.mid"

# The input is never written over.
cp "$demo" "$dir/Output.mid"
if (cd "$dir" && "$prog" --sections 1:A Output.mid 2>err); then fail "input overwritten"; fi
grep -q "is the input" "$dir/err" || fail "input: $(cat "$dir/err")"
cmp -s "$demo" "$dir/Output.mid" || fail "input changed"

# --info names what Load shows; a prepare with a plan writes Output.mid
# beside it and nothing else.
"$prog" --info "$demo" | grep -q '^Load Output.mid shows: 482 items loaded' || fail "--info"
mkdir "$dir/stage"
printf '# plan\n3:intro\n5:A\n20:ending\n' >"$dir/plan.txt"
(cd "$dir/stage" && "$prog" --sections-file ../plan.txt "$demo" >../out) || fail "prepare"
grep -q "wrote Output.mid; Load Output.mid shows: [0-9]* items loaded" "$dir/out" || fail "report"
[ "$(ls -A "$dir/stage")" = "Output.mid" ] || fail "left files: $(ls -A "$dir/stage")"
"$prog" --info "$dir/stage/Output.mid" | grep -q 'sections 3:intro,5:A,20:ending' || fail "markers"
set +e
"$prog" --sections 1:verse "$demo" -o "$dir/x.mid" 2>"$dir/err"; rc=$?
set -e
[ "$rc" -eq 1 ] && grep -q '"1:verse": unknown section' "$dir/err" || fail "unknown section"

# Errors as a user meets them: the exact first line on stderr, nothing written.
# drums.mid: a piano note on channel 1 and a kick drum on channel 10.
printf 'MThd\0\0\0\6\0\1\0\1\0\x60MTrk\0\0\0\x14\0\x90\x3c\x40\0\x99\x24\x64\x60\x80\x3c\x40\0\x89\x24\x40\0\xff\x2f\0' \
  >"$dir/drums.mid"
cp "$demo" "$dir/demo.mid"
# tambourine.mid: channel 10 alone, key 54 four times: drums, not endings.
printf 'MThd\0\0\0\6\0\1\0\1\0\x60MTrk\0\0\0\x24\0\x99\x36\x64\x18\x99\x36\0\x48\x99\x36\x64\x18\x99\x36\0\x48\x99\x36\x64\x18\x99\x36\0\x48\x99\x36\x64\x18\x99\x36\0\0\xff\x2f\0' \
  >"$dir/tambourine.mid"
# six4.mid: four measures of 6/4 at 96 ticks a quarter, a note at each
# downbeat; five4.mid the same notes under 5/4.
six4='MThd\0\0\0\6\0\1\0\1\0\x60MTrk\0\0\0\x2f\0\xff\x58\4\6\2\x18\x08\0\x90\x3c\x40\x30\x80\x3c\x40'
for _ in 1 2 3; do six4+='\x84\x10\x90\x3c\x40\x30\x80\x3c\x40'; done
printf "$six4"'\0\xff\x2f\0' >"$dir/six4.mid"
printf "${six4/\\4\\6\\2/\\4\\5\\2}"'\0\xff\x2f\0' >"$dir/five4.mid"
mkdir "$dir/errors"
printf '\x1f\x8b\x08\x00not gzip data' >"$dir/bad.mid.gz"
while IFS='|' read -r args expected; do
  set +e
  # shellcheck disable=SC2086 # the table's arguments split on spaces
  (cd "$dir" && "$prog" $args -o errors/Out.mid >/dev/null 2>err)
  rc=$?
  set -e
  first=$(head -n 1 "$dir/err")
  [ "$rc" -ne 0 ] && [ "$first" = "volbren-prepare: $expected" ] ||
    fail "$args: rc $rc, got: $first"
  [ -z "$(ls -A "$dir/errors")" ] || fail "$args wrote a file"
done <<'TABLE'
--sections 1:A --sections 2:B demo.mid|--sections given twice
--info --info demo.mid|--info given twice
missing.mid|cannot read missing.mid: No such file or directory
errors|cannot read errors: Is a directory
--sections-file missing.txt demo.mid|cannot read missing.txt: No such file or directory
--drums-to 1 drums.mid|drums.mid: --drums-to 1: channel 1 already plays 1 note; give --force to add the drums to them, or --drums-to free
--drums-to 10 drums.mid|--drums-to 10: choose a channel from 1 to 16 other than 10, or free
--pickup one demo.mid|--pickup one: give a number of beats from 0 to 64, e.g. 1 or 1.5, or auto
--keep-markers --sections 1:A demo.mid|give --sections or --keep-markers, not both
--keep-markers drums.mid|drums.mid: --keep-markers: channel 10 holds drums (key 36 is no marker key (51 to 62))
tambourine.mid|tambourine.mid: nothing is left to play once channel 10's 4 drum notes are dropped: keep them with --drums-to N
--force demo.mid|--force goes with --drums-to
--pickup 90 demo.mid|--pickup 90: give a number of beats from 0 to 64, e.g. 1 or 1.5, or auto
five4.mid|five4.mid: the song is in 5/4: no meter Volbren writes (2/4, 3/4, 4/4, 6/8) fills its measures; --meter N/D writes it in another meter, without the song's bar lines
bad.mid.gz|cannot read bad.mid.gz: damaged gzip data
TABLE

# What those refusals point to works: --force, --drums-to free, section
# names in any case, a gzip-compressed song, --info ending its last line.
(cd "$dir" && "$prog" --drums-to 1 --force drums.mid -o f.mid | grep -q "moved to channel 1") ||
  fail "--force"
(cd "$dir" && "$prog" --drums-to free drums.mid -o f.mid | grep -q "moved to channel 2") ||
  fail "--drums-to free"
(cd "$dir" && "$prog" --sections 1:Intro,3:a,5:ENDING demo.mid -o f.mid >/dev/null) || fail "case"
gzip -c "$demo" >"$dir/demo.mid.gz"
"$prog" --info "$dir/demo.mid.gz" | grep -q '^Load Output.mid shows: 482 items' || fail ".mid.gz"
[ "$("$prog" --info "$demo" | tail -c 1 | od -An -c | tr -d ' ')" = '\n' ] || fail "last line"
# What a user is told on the way: a line each command's output holds (its
# start), and Output.mid in a folder given as DIR/.
while IFS='|' read -r args expected; do
  rm -rf "$dir/out"
  # shellcheck disable=SC2086 # the table's arguments split on spaces
  (cd "$dir" && "$prog" $args >got 2>&1) || fail "$args: $(cat "$dir/got")"
  grep -qF -- "$expected" "$dir/got" || fail "$args: no \"$expected\" in: $(cat "$dir/got")"
done <<'TABLE'
--info six4.mid|4 measures of 6/4, 0:09 long
--info six4.mid|the keyboard counts 2/4, 3/4, 4/4 or 6/8: a prepare writes each measure of 6/4 as two of 3/4 (--meter 2/4 writes three); the plan counts in measures of 6/4
--sections 1:A,3:B six4.mid -o out/|4 measures of 6/4, written as 7 measures of 3/4 for the keyboard
--sections 1:A,3:B six4.mid -o out/|the plan in measures of 6/4, 1:A,3:B, is in the written measures of 3/4 1:A,5:B
--meter 2/4 --sections 1:A,3:B six4.mid -o out/|is in the written measures of 2/4 1:A,7:B
--sections 1:fill six4.mid -o out/|warning: the plan has no main section (A, B, C or D) for the keyboard's style to play; add one, for example 1:A
--pickup auto --sections 1:A demo.mid -o out/|--pickup auto: bar lines from the music: measure 1 begins at tick 3840, in 4/4
--info demo.mid|bar lines from the music: measure 1 begins at tick 3840, in 4/4
TABLE
(cd "$dir" && "$prog" --sections 1:A demo.mid -o out/ >/dev/null && [ -f out/Output.mid ]) ||
  fail "-o DIR/ did not write DIR/Output.mid"
echo "cli: ok"
