#!/usr/bin/env bash
# Runs every built fuzz entry (or those named in FUZZ_ENTRIES) for a given
# time, each on a fresh copy of its seed corpus (absolute paths throughout,
# so an entry that changes its working folder still finds its corpus), JOBS
# at once. Every entry's log, final stats, corpus and any crash input stay in
# <fuzz build dir>/fuzz-run/<entry>/, and the table is kept as
# <fuzz build dir>/fuzz-run/summary.txt. Prints one line per entry as it
# ends (name, runs, runs a second, runs a CPU second, coverage, features,
# result) and the end of an entry's log only when it found something or
# failed. Exits 1 when any entry found something or failed.
#
#   scripts/fuzz_run.sh <fuzz build dir> [seconds] [jobs]
#   FUZZ_ENTRIES="fuzz_tga fuzz_lz" scripts/fuzz_run.sh build-fuzz 10 2
set -u

build=${1:?usage: fuzz_run.sh <fuzz build dir> [seconds] [jobs]}
seconds=${2:-60}
jobs=${3:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$build/bin" 2>/dev/null && pwd) || { echo "fuzz_run: no $build/bin (run make fuzz)" >&2; exit 2; }
work=$(cd "$build" && pwd)/fuzz-run
rm -rf "$work"
mkdir -p "$work"

entries=()
if [ -n "${FUZZ_ENTRIES:-}" ]; then
    for name in $FUZZ_ENTRIES; do
        [ -x "$bin/$name" ] || { echo "fuzz_run: no entry $bin/$name" >&2; exit 2; }
        entries+=("$name")
    done
else
    for exe in "$bin"/fuzz_*; do
        [ -x "$exe" ] && [ -f "$exe" ] && entries+=("$(basename "$exe")")
    done
fi
if [ ${#entries[@]} -eq 0 ]; then
    echo "fuzz_run: no entries in $bin" >&2
    exit 2
fi

# One entry: copies its corpus, runs it in its own folder and leaves the
# log, the final stats and any crash input under $work/<entry>/.
run_one() {
    local name=$1 dir=$work/$1
    mkdir -p "$dir/corpus" "$dir/crashes" "$dir/cwd"
    if [ -d "$root/fuzz/corpus/$name" ]; then
        cp -r "$root/fuzz/corpus/$name/." "$dir/corpus/"
    fi
    # -reload=0: the corpus folder is the entry's own, so the fuzzer need not
    # list it again every second for inputs another job added (with a few
    # hundred inputs kept, that listing cost some entries a thirtieth of their time).
    local args=(-max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=25
                -artifact_prefix="$dir/crashes/" -close_fd_mask=1 -print_funcs=0 -reload=0)
    # A dictionary the build wrote beside the entry (from the registered
    # types) comes before the hand-written one in fuzz/.
    if [ -f "$bin/$name.dict" ]; then
        args+=(-dict="$bin/$name.dict")
    elif [ -f "$root/fuzz/$name.dict" ]; then
        args+=(-dict="$root/fuzz/$name.dict")
    fi
    # The entry's CPU time (user + system) beside its log, when /usr/bin/time is there.
    local timer=()
    if [ -x /usr/bin/time ]; then
        timer=(/usr/bin/time -f '%U %S' -o "$dir/cputime")
    fi
    (cd "$dir/cwd" && "${timer[@]}" "$bin/$name" "${args[@]}" "$dir/corpus" >"$dir/log" 2>&1)
    echo $? >"$dir/rc"
    grep '^stat::' "$dir/log" >"$dir/stats" || true
    entry_line "$name"
    if [ "$(entry_result "$name")" != ok ]; then
        tail -n 30 "$dir/log" | sed "s/^/  $name: /"
    fi
}

# An entry's line of the table: name, runs, runs a second, runs a CPU second
# (user + system time: the figure that holds on a loaded machine), coverage,
# features, result.
entry_line() {
    local name=$1 log=$work/$1/log runs rate cpurate cov ft
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cpurate=$(awk -v runs="${runs:-0}" 'NF == 2 && $1 + $2 > 0 { printf "%d", runs / ($1 + $2) }' \
        "$work/$1/cputime" 2>/dev/null)
    cov=$(grep -a -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -a -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    printf '%-24s %10s %8s %8s %6s %7s  %s\n' "$name" "${runs:-?}" "${rate:-?}" "${cpurate:-?}" "${cov:-?}" "${ft:-?}" \
        "$(entry_result "$name")"
}

# An entry's result: ok, FOUND with the input, or FAILED with its exit status.
entry_result() {
    local dir=$work/$1 crash rc
    crash=$(find "$dir/crashes" -type f | head -1)
    rc=$(cat "$dir/rc" 2>/dev/null || echo 1)
    if [ -n "$crash" ]; then
        echo "FOUND $crash"
    elif [ "$rc" != 0 ]; then
        echo "FAILED (exit $rc, log $dir/log)"
    else
        echo ok
    fi
}

printf '%-24s %10s %8s %8s %6s %7s  %s\n' entry runs runs/s runs/cpu cov ft result
running=0
for name in "${entries[@]}"; do
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

# The table in the order of the entries, kept for later.
found=0
{
    printf '%-24s %10s %8s %8s %6s %7s  %s\n' entry runs runs/s runs/cpu cov ft result
    for name in "${entries[@]}"; do
        entry_line "$name"
        [ "$(entry_result "$name")" = ok ] || found=1
    done
} >"$work/summary.txt"
echo "fuzz_run: ${#entries[@]} entries, $([ "$found" = 0 ] && echo "nothing found" || echo "FOUND or FAILED: see above"); table, logs, stats and inputs in $work"
exit "$found"
