#!/usr/bin/env bash
# Download benchmark, run by hand (never by CI): kavrin-get against curl, wget,
# aria2c, axel and wget2 on one generated file, served on 127.0.0.1 by nginx
# (unlimited) and by a small server that paces each connection to a rate cap
# (capped). Every output's sha256 is checked; a markdown table of medians, CPU
# and peak memory and the goal ratios is printed at the end. Missing tools are
# installed from Debian's packages. See bench/README.md.
#
# Settings (environment):
#   BENCH_SIZE_MB   size of the served file in MiB            (1024)
#   BENCH_RUNS      runs per tool and profile                  (5)
#   BENCH_RATE      per-connection cap of the capped profile   (25m: k or m suffix)
#   BENCH_PROFILES  profiles to run                            ("unlimited capped")
#   BENCH_TOOLS     tools to run                               (all, see TOOLS below)
#   BENCH_TIMEOUT   seconds before one download is killed      (900)
#   BENCH_MULTI_MB  size of each of kavrin-get's 8 links at once (128)
#   BENCH_TMP       parent of the work folder (same disk for file and outputs; /tmp)
#   KAVRIN_GET      kavrin-get to measure                      (<repo>/build/bin/kavrin-get)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
size_mb=${BENCH_SIZE_MB:-1024}
runs=${BENCH_RUNS:-5}
rate=${BENCH_RATE:-25m}
profiles=${BENCH_PROFILES:-"unlimited capped"}
tools=${BENCH_TOOLS:-"kavrin-get curl wget aria2c-x1 aria2c-x8 axel wget2"}
limit=${BENCH_TIMEOUT:-900}
multi_mb=${BENCH_MULTI_MB:-128}
kavrin_get=${KAVRIN_GET:-$here/../build/bin/kavrin-get}
gnu_time=/usr/bin/time
# shellcheck source=bench/lib.sh
source "$here/lib.sh"

# Debian packages of the peers and tools, installed when missing.
install_missing nginx-light curl wget aria2 axel wget2 time python3
for program in nginx curl wget aria2c axel wget2 sha256sum timeout python3; do
  command -v "$program" >/dev/null || die "$program is missing"
done
[[ -x $gnu_time ]] || die "$gnu_time is missing (Debian package: time)"
if [[ " $tools " == *" kavrin-get "* ]]; then
  [[ -x $kavrin_get ]] || die "no kavrin-get at $kavrin_get; build it or set KAVRIN_GET"
  [[ -f $(dirname "$kavrin_get")/libxldl.so ]] || die "libxldl.so is not beside $kavrin_get"
fi

work=$(mktemp -d "${BENCH_TMP:-/tmp}/kavrin-bench.XXXXXX")
nginx_pid=""
paced_pid=""
cleanup() {
  local pid
  for pid in $nginx_pid $paced_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- the file ---------------------------------------------------------------
mkdir -p "$work/www" "$work/out" "$work/nginx-temp"
echo "bench: generating $size_mb MiB of random data" >&2
head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$work/www/file.bin"
source_sha=$(sha256sum "$work/www/file.bin" | cut -d' ' -f1)
head -c $((multi_mb * 1024 * 1024)) /dev/urandom >"$work/www/multi.bin"
multi_sha=$(sha256sum "$work/www/multi.bin" | cut -d' ' -f1)

# --- nginx serves the file directly; the capped profile's server paces each
# connection with the kernel's SO_MAX_PACING_RATE. (nginx's rate limits count
# whole seconds: a fresh connection gets a second's worth at once and the rest
# comes in steps on the second boundaries, so a run's time would depend on
# where in the second it began; and limit_rate caps requests, which range
# requests on a kept-alive connection escape.) --------------------------------
direct_port=$(free_port)
capped_port=$(free_port)
while [[ $capped_port == "$direct_port" ]]; do capped_port=$(free_port); done
write_nginx_conf "$work/nginx.conf" "127.0.0.1:$direct_port" "$work/www" "$work/served.log"
nginx -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log" &
nginx_pid=$!
# The cap in bytes and in MiB per second, from its k or m suffix.
rate_bytes=$(rate_bytes_of "$rate")
cap_mib=$(awk -v b="$rate_bytes" 'BEGIN { print b / 1048576 }')
# It logs what it sent into the same file as nginx.
python3 "$here/paced_server.py" "$work/www" "$capped_port" "$rate_bytes" "$work/served.log" \
  2>"$work/paced.log" &
paced_pid=$!
for port in $direct_port $capped_port; do
  for _ in $(seq 100); do
    curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/file.bin" && break
    kill -0 "$nginx_pid" 2>/dev/null || die "nginx did not start: $(cat "$work/nginx-error.log")"
    kill -0 "$paced_pid" 2>/dev/null || die "the paced server did not start: $(cat "$work/paced.log")"
    sleep 0.1
  done
done

# --- one measured download ---------------------------------------------------
size_bytes=$((size_mb * 1024 * 1024))

out="$work/out"
results="$work/results.tsv"
: >"$results"
measure() { # tool profile run
  local tool=$1 profile=$2 run=$3 port url
  port=$direct_port
  [[ $profile == capped ]] && port=$capped_port
  url="http://127.0.0.1:$port/file.bin"
  local -a cmd
  mapfile -t cmd < <(command_of "$tool" "$url" "$out" "$kavrin_get")
  rm -rf "$out" && mkdir -p "$out"
  sync
  : >"$work/served.log"
  local start end status=0 pid sampler=""
  start=$(date +%s%N)
  (cd "$out" && exec "$gnu_time" -f '%U %S %M' -o "$work/time.txt" \
    timeout -k 5 "$limit" "${cmd[@]}" >"$work/tool.log" 2>&1) &
  pid=$!
  # The end game: when the last 5 % arrived, watched only under the cap,
  # where a run lasts seconds and the watcher's own CPU does not matter.
  if [[ $profile == capped ]]; then
    python3 "$here/arrival.py" "$pid" "$size_bytes" 0.95 >"$work/arrival.txt" &
    sampler=$!
  fi
  wait "$pid" || status=$?
  end=$(date +%s%N)
  local mark="-" last="-"
  if [[ -n $sampler ]]; then
    wait "$sampler" || true
    read -r mark last _ <"$work/arrival.txt" || true
  fi
  local served
  served=$(served_bytes "$work/served.log")
  local wall user sys rss ok
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  read -r user sys rss < <(tail -n 1 "$work/time.txt")
  ok=$(output_ok "$status" "$out" "$source_sha" "$tool" "$profile" "$run" "$work/tool.log")
  # The last 5 %'s rate against the average up to the last byte.
  local endgame
  endgame=$(awk -v a="$start" -v m="$mark" -v l="$last" 'BEGIN {
    if (m == "-" || l == "-" || l <= m) { print "-"; exit }
    whole = l - a / 1e9; printf "%.2f", (0.05 / (l - m)) / (1 / whole) }')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$tool" "$profile" "$run" "$wall" "$user" \
    "$sys" "$rss" "$ok" "$served" "$endgame" >>"$results"
  echo "bench: run $run $profile $tool: ${wall}s, cpu $(awk -v u="$user" -v s="$sys" \
    'BEGIN { print u + s }')s, rss $((rss / 1024)) MiB, served $(awk -v s="$served" \
    -v b="$size_bytes" 'BEGIN { printf "%.4f", s / b }')/byte, last 5% $endgame, ok=$ok" >&2
  rm -rf "$out"
}

# Eight links at once in one kavrin-get, from the open server: its peak
# memory with a full engine. Each link saves under its own free name.
multi_results="$work/multi.tsv"
: >"$multi_results"
measure_multi() { # run
  local -a urls=()
  local i
  for i in $(seq 8); do urls+=("http://127.0.0.1:$direct_port/multi.bin?link=$i"); done
  rm -rf "$out" && mkdir -p "$out"
  sync
  local status=0 ok=1 user sys rss f count=0
  (cd "$out" && exec "$gnu_time" -f '%U %S %M' -o "$work/time.txt" \
    timeout -k 5 "$limit" "$kavrin_get" "${urls[@]}" -d "$out" >"$work/tool.log" 2>&1) || status=$?
  read -r user sys rss < <(tail -n 1 "$work/time.txt")
  for f in "$out"/*; do
    [[ -f $f ]] || continue
    count=$((count + 1))
    [[ $(sha256sum "$f" | cut -d' ' -f1) == "$multi_sha" ]] || ok=0
  done
  ((status == 0 && count == 8)) || ok=0
  ((ok)) || echo "bench: kavrin-get x8 (run $1) failed: exit $status, $count files; $(tail -n 3 "$work/tool.log")" >&2
  printf '%s\t%s\t%s\n' "$1" "$rss" "$ok" >>"$multi_results"
  echo "bench: run $1 kavrin-get x8: rss $((rss / 1024)) MiB, ok=$ok" >&2
  rm -rf "$out"
}

# Interleaved: every tool once per round, so drifting machine load spreads
# over all of them instead of landing on one. Each round starts one tool
# further down the list, so whatever slows the first download after the
# file is made (or after the other profile) does not fall on one tool.
read -r -a tool_list <<<"$tools"
for run in $(seq "$runs"); do
  for profile in $profiles; do
    for ((i = 0; i < ${#tool_list[@]}; i++)); do
      measure "${tool_list[(i + run - 1) % ${#tool_list[@]}]}" "$profile" "$run"
    done
  done
  if [[ " $tools " == *" kavrin-get "* ]]; then measure_multi "$run"; fi
done

# --- the table ----------------------------------------------------------------
# tool profile -> median min max mibps cpu cpu_per_gib rss_mib good_runs
# served_per_byte last5_ratio, over good runs (medians; rss is the maximum)
summary="$work/summary.tsv"
: >"$summary"
for profile in $profiles; do
  for tool in $tools; do
    awk -F'\t' -v t="$tool" -v p="$profile" -v mb="$size_mb" "$awk_median"'
      $1 == t && $2 == p { total++ }
      $1 == t && $2 == p && $8 == 1 {
        n++; w[n] = $4; c[n] = $5 + $6; s[n] = $9 / (mb * 1048576); if ($7 > rss) rss = $7
        if ($10 != "-") { e++; g[e] = $10 }
        if (n == 1 || $4 < lo) lo = $4; if ($4 > hi) hi = $4
      }
      END {
        if (n == 0) { printf "%s\t%s\t-\t-\t-\t-\t-\t-\t-\t0/%d\t-\t-\n", t, p, total; exit }
        mw = median(w, n); mc = median(c, n)
        printf "%s\t%s\t%.2f\t%.2f\t%.2f\t%.0f\t%.2f\t%.2f\t%.1f\t%d/%d\t%.4f\t%s\n",
          t, p, mw, lo, hi, mb / mw, mc, mc / (mb / 1024), rss / 1024, n, total,
          median(s, n), e ? sprintf("%.2f", median(g, e)) : "-"
      }' "$results" >>"$summary"
  done
done

{
  echo
  echo "File: $size_mb MiB on 127.0.0.1 (unlimited: nginx; capped: $rate per connection," \
    "paced by the kernel, bench/paced_server.py); $runs runs each, interleaved."
  echo
  echo "| tool | profile | median wall s (min-max) | MiB/s | CPU s | CPU s/GiB | peak RSS MiB | served per byte | last 5 % rate / average | good runs |"
  echo "|---|---|---|---:|---:|---:|---:|---:|---:|---:|"
  while IFS=$'\t' read -r tool profile med lo hi mibps cpu cpg rss good served endgame; do
    echo "| $(tool_label "$tool") | $profile | $med ($lo-$hi) | $mibps | $cpu | $cpg | $rss | $served | $endgame | $good |"
  done <"$summary"
  echo
}

field() { # tool profile column (3 median wall, 4 min, 5 max, 6 MiB/s, 8 CPU s/GiB, 9 rss, 11 served, 12 last 5 %)
  awk -F'\t' -v t="$1" -v p="$2" -v c="$3" '$1 == t && $2 == p { print $c }' "$summary"
}
ratio() { # a b -> a / b, or "-" when either is missing
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'
}
spread() { # tool profile -> max wall - min wall
  awk -v a="$(field "$1" "$2" 5)" -v b="$(field "$1" "$2" 4)" 'BEGIN { if (a == "" || a == "-") print "-"; else printf "%.3f", a - b }'
}
verdict() { # value op goal
  awk -v v="$1" -v op="$2" -v g="$3" 'BEGIN {
    if (v == "-" || v == "") { print "not measured"; exit }
    ok = (op == ">=") ? v >= g : v <= g
    print ok ? "met" : "MISSED" }'
}
goal_row() { # text value op goal
  echo "| $1 | $2 | $3 $4 | $(verdict "$2" "$3" "$4") |"
}

echo "| goal | measured | target | result |"
echo "|---|---:|---:|---|"
goal_row "unlimited: kavrin-get / wget2 chunked, MiB/s" \
  "$(ratio "$(field kavrin-get unlimited 6)" "$(field wget2 unlimited 6)")" ">=" 1.25
goal_row "unlimited: kavrin-get / curl, MiB/s" \
  "$(ratio "$(field kavrin-get unlimited 6)" "$(field curl unlimited 6)")" ">=" 2.0
goal_row "unlimited: kavrin-get / wget2 chunked, CPU s per GiB" \
  "$(ratio "$(field kavrin-get unlimited 8)" "$(field wget2 unlimited 8)")" "<=" 1.0
goal_row "unlimited: kavrin-get / wget2 chunked, min-to-max spread of wall time" \
  "$(ratio "$(spread kavrin-get unlimited)" "$(spread wget2 unlimited)")" "<=" 1.0
goal_row "capped: kavrin-get / 8 x cap ($((8 * ${cap_mib%.*})) MiB/s), MiB/s" \
  "$(ratio "$(field kavrin-get capped 6)" "$(awk -v c="$cap_mib" 'BEGIN { print 8 * c }')")" ">=" 0.97
goal_row "capped: kavrin-get / axel -n 8, MiB/s" \
  "$(ratio "$(field kavrin-get capped 6)" "$(field axel capped 6)")" ">=" 1.0
goal_row "capped: kavrin-get / curl (one connection), CPU s per GiB" \
  "$(ratio "$(field kavrin-get capped 8)" "$(field curl capped 8)")" "<=" 1.0
for p in $profiles; do
  goal_row "$p: kavrin-get bytes served per file byte" "$(field kavrin-get "$p" 11)" "<=" 1.01
done
endgame=$(field kavrin-get capped 12)
goal_row "capped: kavrin-get last 5 % rate / average rate" "${endgame:--}" ">=" 0.8
rss_max=$(for p in $profiles; do field kavrin-get "$p" 9; done | sort -g | tail -n 1)
goal_row "kavrin-get peak RSS, MiB" "${rss_max:--}" "<=" 32
multi_rss=$(awk -F'\t' '$3 == 1 { if ($2 > m) m = $2; n++ } END { if (n) print int(m / 1024) }' "$multi_results")
goal_row "kavrin-get peak RSS with 8 links at once ($multi_mb MiB each), MiB" "${multi_rss:--}" "<=" 64
