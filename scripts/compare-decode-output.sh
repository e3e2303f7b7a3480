#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Compares the output of two orvex-decode programs byte for byte: every
# listing (eps, adcs, log, hex, stats), with and without a source filter, on
# the examples, on inputs made with orvex-sim (store overflow included) and on
# small hand-made KISS and text dump edge cases.
#
#   scripts/compare-decode-output.sh OLD_ORVEX_DECODE NEW_ORVEX_DECODE [ORVEX_SIM]
#
# Exits 0 when every output and exit status is the same, 1 otherwise.
set -eu

old=$(realpath "$1")
new=$(realpath "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
sim=$(realpath "${3:-$(dirname "$new")/orvex-sim}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inputs.
cp "$here"/examples/sample-pass.kss "$here"/examples/sample-pass.txt "$here"/examples/sample-pass.tnc "$work"/
"$sim" --seed 5 --duration 2h --cadence 4 -o "$work/long.kss" >/dev/null 2>&1
"$sim" --seed 6 --duration 20m --cadence 10 --format text -o "$work/dump.txt" >/dev/null 2>&1
"$sim" --seed 7 --duration 20m --cadence 10 --sources A1,C0 -o "$work/two.kss" >/dev/null 2>&1
printf '\300\000\333\334\333\335\300\000\333\101\300\011\101\102\300\000\021' >"$work/escapes.kss"
printf '\001\002\003\300\300\300' >"$work/lead.kss"
head -c 2000 /dev/urandom >"$work/noise.kss"
awk 'BEGIN { printf "\300\000"; for (i = 0; i < 700; i++) printf "%c", 65 + i % 26; printf "\300" }' >"$work/long-frame.kss"
printf 'pdu_length = 6\r\n0000: 00 00 0C 00 00 00\r\n*********************************\r\npdu_length=73\n0000: 01 02 03\n%s\n0010: FF\n' \
    '****************************************' >"$work/edge.txt"
cp "$work/noise.kss" "$work/noise.txt"
# A reception-time frame (command 9, milliseconds since 1970) before the log.
{
    printf '\300\011\000\000\001\200\000\000\001\002\300'
    cat "$work/sample-pass.kss"
} >"$work/received.kss"

status=0
compare() {
    # $@: arguments given to both programs
    set +e
    "$old" "$@" >"$work/old.out" 2>"$work/old.err"
    old_rc=$?
    "$new" "$@" >"$work/new.out" 2>"$work/new.err"
    new_rc=$?
    set -e
    if ! cmp -s "$work/old.out" "$work/new.out" || [ "$old_rc" != "$new_rc" ]; then
        echo "DIFFERENT: orvex-decode $* (exit $old_rc / $new_rc)"
        status=1
    fi
}

cd "$work"
count=0
for files in sample-pass.kss sample-pass.txt long.kss dump.txt two.kss escapes.kss lead.kss noise.kss \
    long-frame.kss edge.txt noise.txt "sample-pass.kss sample-pass.txt two.kss" "long.kss missing.kss"; do
    for output in eps adcs log hex stats; do
        for source in all 0 5; do
            # shellcheck disable=SC2086
            compare --output "$output" --source "$source" $files
            count=$((count + 1))
        done
    done
done
for output in eps adcs log hex stats; do
    compare --format tnc --output "$output" sample-pass.tnc
    compare --format tnc --chunk 64 --output "$output" sample-pass.tnc
    compare --format text --output "$output" sample-pass.kss
    compare --format kiss --output "$output" sample-pass.txt
    count=$((count + 4))
done
# The CSV options, and every record of a log that overflows the stores.
for output in eps adcs; do
    for options in "--all-records" "--time iso" "--received" "--all-records --time iso --received"; do
        for files in long.kss received.kss dump.txt; do
            # shellcheck disable=SC2086
            compare --output "$output" $options $files
            count=$((count + 1))
        done
    done
done
echo "$count runs compared"
exit $status
