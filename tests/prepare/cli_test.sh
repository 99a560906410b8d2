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
echo "cli: ok"
