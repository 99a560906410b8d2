#!/usr/bin/env bash
# volbren-prepare --suggest and --sections auto as a user meets them.
# Usage: suggest_cli_test.sh PROGRAM DEMO_SONG
set -euo pipefail
prog=$1
demo=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$prog" --help | grep -q -- '--suggest' || fail "--help"

# The suggestion is printed, as a --sections string and as a table with a
# reason per row, and nothing is written.
(cd "$dir" && "$prog" --suggest "$demo" >out) || fail "--suggest"
grep -q '^--sections "[0-9]*:[a-zA-Z]' "$dir/out" || fail "no sections line: $(cat "$dir/out")"
grep -q '^measures  *section  *why' "$dir/out" || fail "no table: $(cat "$dir/out")"
[ "$(ls -A "$dir")" = "out" ] || fail "--suggest wrote $(ls -A "$dir")"

# -o writes it as a sections file, which prepares as it stands.
(cd "$dir" && "$prog" --suggest "$demo" -o plan.txt >out) || fail "--suggest -o"
grep -q "wrote plan.txt" "$dir/out" || fail "-o: $(cat "$dir/out")"
mkdir "$dir/a" "$dir/b"
(cd "$dir/a" && "$prog" --sections-file ../plan.txt "$demo" >out) || fail "sections file"
(cd "$dir/b" && "$prog" --sections auto "$demo" >out) || fail "--sections auto"
grep -q "^suggested plan: " "$dir/b/out" || fail "auto: $(cat "$dir/b/out")"
cmp -s "$dir/a/Output.mid" "$dir/b/Output.mid" || fail "auto and the written plan differ"

# Never over the input; no plan for a file that is no song.
cp "$demo" "$dir/song.mid"
if (cd "$dir" && "$prog" --suggest song.mid -o song.mid >/dev/null 2>err); then fail "input overwritten"; fi
cmp -s "$demo" "$dir/song.mid" || fail "input changed"
printf 'not midi' >"$dir/bad.mid"
if "$prog" --suggest "$dir/bad.mid" 2>"$dir/err"; then fail "bad input accepted"; fi
[ "$(wc -l <"$dir/err")" -eq 1 ] || fail "bad input: $(cat "$dir/err")"
if "$prog" --suggest --sections 1:A "$demo" 2>"$dir/err"; then fail "--suggest with --sections"; fi
echo ok
