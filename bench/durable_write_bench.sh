#!/usr/bin/env bash
# What durable output costs: the same merges through vexmar-invoke, written to a folder on disk
# and to a tmpfs, side by side. The output is flushed to disk before it replaces the old file,
# so on disk the merge waits for the disk; the goal is at most 1.25 times the tmpfs time.
#
#   bench/durable_write_bench.sh [DATA_DIR]
#
# DATA_DIR (default /tmp/vexbench) holds the inputs made by
#   /usr/bin/python3 ../shared/bench/gen_data.py --out /tmp/vexbench --only stack subsets
# (the "xlsx" task needs the subsets and is skipped without them).
# DISK_DIR (default /var/tmp) must be on a disk, TMPFS_DIR (default /dev/shm) on a tmpfs: both
# are checked. VEXMAR_INVOKE lists the binaries, separated by spaces (default
# build/tools/vexmar-invoke; give the one before a change and the one after to compare them),
# BENCH_RUNS the runs per task, binary and place (default 7), BENCH_TASKS the tasks (default
# "stack dedup xlsx"). The runs take turns between binaries and places, so all see the same
# load. Every run replaces the output of the run before, as saving again does (a first run,
# not counted, makes it).
# Prints per task, binary and place the median seconds until the answer, and until the process
# has ended; then the ratio disk / tmpfs of the answers; the load average before and after.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=${1:-/tmp/vexbench}
read -r -a binaries <<<"${VEXMAR_INVOKE:-$here/../build/tools/vexmar-invoke}"
runs=${BENCH_RUNS:-7}
tasks=${BENCH_TASKS:-stack dedup xlsx}

disk=$(mktemp -d "${DISK_DIR:-/var/tmp}/vexmar-durable-XXXXXX") || exit 1
tmpfs=$(mktemp -d "${TMPFS_DIR:-/dev/shm}/vexmar-durable-XXXXXX") || exit 1
trap 'rm -rf "$disk" "$tmpfs"' EXIT
if [ "$(stat -f -c %T "$disk")" = tmpfs ]; then echo "durable: $disk is on a tmpfs, not a disk"; exit 1; fi
if [ "$(stat -f -c %T "$tmpfs")" != tmpfs ]; then echo "durable: $tmpfs is not on a tmpfs"; exit 1; fi

file_config() { printf '{"path":"%s","sheetIndex":0,"headerRow":0,"columnMap":{},"skipEmptyRows":false,"excludedColumns":[]}' "$1"; }

# The merge_and_export request: TASK OUTPUT FORMAT INPUT...
request() {
  local task=$1 output=$2 format=$3
  shift 3
  local files="" sep="" dedup=false
  for f in "$@"; do files+="$sep$(file_config "$f")"; sep=","; done
  [ "$task" = dedup ] && dedup=true
  printf '{"cmd":"merge_and_export","args":{"files":[%s],"settings":{"outputPath":"%s","format":"%s","includeHeader":true,"deduplicate":%s,"mergeDirection":"vertical","keepUnmatched":true,"selectedUnmatchedColumns":[],"renameDuplicates":false,"skipDuplicateColumns":false,"joinColumns":[],"columnOrder":[]}}}\n' \
    "$files" "$output" "$format" "$dedup"
}

# Runs a request file through a binary: BINARY REQUEST. Prints the seconds until the answer and
# until the process has ended, or FAILED and the answer.
timed_run() {
  /usr/bin/python3 - "$1" "$2" <<'EOF'
import subprocess, sys, time
program, request_path = sys.argv[1], sys.argv[2]
with open(request_path) as f:
    request = f.read()
start = time.monotonic()
process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
process.stdin.write(request)
process.stdin.flush()
answer = process.stdout.readline()
answered = time.monotonic()
process.stdin.close()
process.wait()
ended = time.monotonic()
if not answer.startswith('{"ok"'):
    print("FAILED " + answer.strip())
else:
    print(f"{answered - start:.3f} {ended - start:.3f}")
EOF
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

folder_of() { if [ "$1" = disk ]; then echo "$disk"; else echo "$tmpfs"; fi; }
median_of() { tr ' ' '\n' <<<"$1" | grep . | median; }

for idx in "${!binaries[@]}"; do echo "binary $idx: ${binaries[$idx]}"; done
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-6s %-6s %9s %9s\n' task binary place answer ended
for task in $tasks; do
  format=csv inputs=("$data"/stack_{1,2,3,4}.csv)
  if [ "$task" = xlsx ]; then format=xlsx inputs=("$data"/sub250k_{1,2,3,4}.csv); fi
  if ! ls "${inputs[@]}" >/dev/null 2>&1; then echo "$task: inputs missing in $data, skipped"; continue; fi
  declare -A answers=() ends=()
  failed=""
  for place in disk tmpfs; do
    request "$task" "$(folder_of $place)/out.$format" "$format" "${inputs[@]}" >"$(folder_of $place)/request.json"
    timed_run "${binaries[0]}" "$(folder_of $place)/request.json" >/dev/null
  done
  for _ in $(seq "$runs"); do
    for idx in "${!binaries[@]}"; do
      for place in disk tmpfs; do
        sync
        read -r answer ended < <(timed_run "${binaries[$idx]}" "$(folder_of $place)/request.json")
        if [ "$answer" = FAILED ]; then failed="binary $idx, $place: $ended"; break 3; fi
        answers[$idx $place]+="$answer "
        ends[$idx $place]+="$ended "
      done
    done
  done
  if [ -n "$failed" ]; then echo "$task FAILED with $failed"; continue; fi
  for idx in "${!binaries[@]}"; do
    for place in disk tmpfs; do
      printf '%-6s %-6s %-6s %8.2fs %8.2fs\n' "$task" "$idx" "$place" "$(median_of "${answers[$idx $place]}")" \
        "$(median_of "${ends[$idx $place]}")"
    done
    awk -v d="$(median_of "${answers[$idx disk]}")" -v t="$(median_of "${answers[$idx tmpfs]}")" -v n="$task" \
      -v b="$idx" 'BEGIN { printf "%-6s %-6s disk / tmpfs: %.2f\n", n, b, d / t }'
  done
  unset answers ends
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
