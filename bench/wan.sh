#!/usr/bin/env bash
# Download benchmark over an emulated wide-area link, run by hand (never by
# CI): kavrin-get against curl, wget2, axel and aria2c, each in a client
# network namespace fetching from a server namespace through bench/wan_link.c
# (delay, random loss, drop-tail bottleneck). Every output's sha256 is
# checked; a markdown table per profile is printed at the end. Missing tools
# are installed from Debian's packages. Runs as root. See bench/README.md.
#
# Settings (environment):
#   BENCH_PROFILES  profiles to run, any of a b c d            ("a b c d")
#   BENCH_RUNS      runs per tool and profile                  (3)
#   BENCH_TOOLS     tools to run                               ("kavrin-get curl wget2 axel aria2c-x8")
#   BENCH_A_MB .. BENCH_D_MB  file size of each profile in MiB (192 48 6 512)
#   BENCH_SEED      loss seed of the link in the first round   (1; round r: + r - 1)
#   BENCH_TIMEOUT   seconds before one download is killed      (300)
#   BENCH_TMP       parent of the work folder                  (/tmp)
#   KAVRIN_GET      kavrin-get to measure                      (<repo>/build/bin/kavrin-get)
#   BENCH_LOGS      folder that keeps each download's output,  (none)
#                   as <tool>-<profile>-<run>.log (with KAVRIN_TRACE=1: the engine's trace)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"

profiles=${BENCH_PROFILES:-"a b c d"}
runs=${BENCH_RUNS:-3}
tools=${BENCH_TOOLS:-"kavrin-get curl wget2 axel aria2c-x8"}
seed=${BENCH_SEED:-1}
limit=${BENCH_TIMEOUT:-300}
kavrin_get=${KAVRIN_GET:-$here/../build/bin/kavrin-get}
gnu_time=/usr/bin/time

# name -> round trip ms, bottleneck Mbit/s, loss % (each direction),
# server (nginx, or the paced server's per-connection cap), file MiB.
# The sizes keep a download on one connection near a minute or less.
profile_settings() {
  case $1 in
    a) echo "100 100 0 nginx ${BENCH_A_MB:-192}" ;;
    b) echo "100 1000 0 1m ${BENCH_B_MB:-48}" ;;
    c) echo "200 50 1 2m ${BENCH_C_MB:-6}" ;;
    d) echo "30 400 0 nginx ${BENCH_D_MB:-512}" ;;
    *) die "unknown profile $1 (a b c d)" ;;
  esac
}
for p in $profiles; do profile_settings "$p" >/dev/null; done
((EUID == 0)) || die "needs root (network namespaces, TUN devices)"

install_missing iproute2 nginx-light curl aria2 axel wget2 time python3 gcc libc6-dev
for program in ip nginx curl aria2c axel wget2 sha256sum timeout python3 cc; do
  command -v "$program" >/dev/null || die "$program is missing"
done
[[ -x $gnu_time ]] || die "$gnu_time is missing (Debian package: time)"
[[ -c /dev/net/tun ]] || die "no /dev/net/tun"
if [[ " $tools " == *" kavrin-get "* ]]; then
  [[ -x $kavrin_get ]] || die "no kavrin-get at $kavrin_get; build it or set KAVRIN_GET"
  [[ -f $(dirname "$kavrin_get")/libxldl.so ]] || die "libxldl.so is not beside $kavrin_get"
  kavrin_get=$(cd "$(dirname "$kavrin_get")" && pwd)/$(basename "$kavrin_get")
fi

work=$(mktemp -d "${BENCH_TMP:-/tmp}/kavrin-wan.XXXXXX")
server_pids=""
cleanup() {
  # A second Ctrl-C (or timeout's signal to the whole group) must not cut
  # the cleanup short.
  trap '' INT TERM
  local pid
  for pid in $server_pids; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  wan_teardown
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wan_build
wan_netns_up

# --- the files: one per profile, its size from the profile --------------------
mkdir -p "$work/www" "$work/out"
declare -A sha size_of
for p in $profiles; do
  read -r _ _ _ _ mb < <(profile_settings "$p")
  echo "bench: generating $mb MiB for profile $p" >&2
  head -c $((mb * 1024 * 1024)) /dev/urandom >"$work/www/$p.bin"
  sha[$p]=$(sha256sum "$work/www/$p.bin" | cut -d' ' -f1)
  size_of[$p]=$((mb * 1024 * 1024))
done

# --- servers in the server namespace: nginx on port 80, and a paced server
# per cap on 8001, 8002, ... (the kernel paces each connection; see
# paced_server.py). All log the bytes they sent into one file. --------------
served_log="$work/served.log"
: >"$served_log"
declare -A port_of
write_nginx_conf "$work/nginx.conf" "$wan_addr_server:80" "$work/www" "$served_log"
ip netns exec "$wan_ns_server" nginx -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log" &
server_pids+=" $!"
port_of[nginx]=80
next_port=8001
for p in $profiles; do
  read -r _ _ _ server _ < <(profile_settings "$p")
  [[ $server == nginx || -n ${port_of[$server]:-} ]] && continue
  ip netns exec "$wan_ns_server" python3 "$here/paced_server.py" "$work/www" "$next_port" \
    "$(rate_bytes_of "$server")" "$served_log" "$wan_addr_server" 2>"$work/paced-$server.log" &
  server_pids+=" $!"
  port_of[$server]=$next_port
  next_port=$((next_port + 1))
done

# --- the link, per profile ------------------------------------------------------
# Started anew for each profile in each round, with the loss seed plus the
# round's number less one: the first download after a start meets the same
# draws, so with one seed throughout one tool of each round would get the
# same pattern every time.
current_link=""
link_up() { # profile round
  local rtt mbit loss port
  link_down
  read -r rtt mbit loss _ _ < <(profile_settings "$1")
  wan_link_up --delay "$(awk -v r="$rtt" 'BEGIN { print r / 2 }')" --rate "$mbit" --loss "$loss" \
    --seed $((seed + $2 - 1))
  current_link=$1
  # Every server answers through the new link before anything is measured.
  for port in "${port_of[@]}"; do
    for _ in $(seq 50); do
      ip netns exec "$wan_ns_client" curl -sf -o /dev/null -r 0-0 --max-time 5 \
        "http://$wan_addr_server:$port/$1.bin" && continue 2
      sleep 0.2
    done
    die "no answer from $wan_addr_server:$port through link $1: $(cat "$work/nginx-error.log" "$work"/paced-*.log)"
  done
  : >"$served_log"
}
# The link's own counters, for the log: what it dropped and why.
link_down() {
  [[ -n $current_link ]] || return 0
  wan_link_down
  [[ -f $work/link-stats.txt ]] &&
    sed "s/^/bench: link $current_link: /" "$work/link-stats.txt" >&2
  rm -f "$work/link-stats.txt"
  current_link=""
}

# --- one measured download ------------------------------------------------------
out="$work/out"
results="$work/results.tsv"
: >"$results"
measure() { # tool profile run
  local tool=$1 profile=$2 run=$3 server url
  read -r _ _ _ server _ < <(profile_settings "$profile")
  url="http://$wan_addr_server:${port_of[$server]}/$profile.bin"
  local -a cmd
  mapfile -t cmd < <(command_of "$tool" "$url" "$out" "$kavrin_get")
  rm -rf "$out" && mkdir -p "$out"
  sync
  : >"$served_log"
  local start end status=0 pid sampler
  start=$(date +%s%N)
  (cd "$out" && exec "$gnu_time" -f '%U %S %M' -o "$work/time.txt" \
    timeout -k 5 "$limit" ip netns exec "$wan_ns_client" "${cmd[@]}" >"$work/tool.log" 2>&1) &
  pid=$!
  # Every 5 ms: when 4 KiB had been written (the first data), when 90 %
  # had, and when the last write came.
  python3 "$here/arrival.py" "$pid" "${size_of[$profile]}" 0.90 0.005 4096 >"$work/arrival.txt" &
  sampler=$!
  wait "$pid" || status=$?
  end=$(date +%s%N)
  wait "$sampler" || true
  local mark="-" last="-" first="-"
  read -r mark last first <"$work/arrival.txt" || true
  local served wall user sys ok
  served=$(served_bytes "$served_log")
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  read -r user sys _ < <(tail -n 1 "$work/time.txt")
  ok=$(output_ok "$status" "$out" "${sha[$profile]}" "$tool" "$profile" "$run" "$work/tool.log")
  local ttfb endgame
  ttfb=$(awk -v a="$start" -v f="$first" 'BEGIN { if (f == "-") print "-"; else printf "%.3f", f - a / 1e9 }')
  endgame=$(awk -v a="$start" -v m="$mark" -v l="$last" 'BEGIN {
    if (m == "-" || l == "-" || l <= m) { print "-"; exit }
    whole = l - a / 1e9; printf "%.2f", (0.10 / (l - m)) / (1 / whole) }')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$tool" "$profile" "$run" "$wall" "$user" \
    "$sys" "$ok" "$served" "$ttfb" "$endgame" >>"$results"
  echo "bench: run $run $profile $tool: ${wall}s, cpu $(awk -v u="$user" -v s="$sys" \
    'BEGIN { print u + s }')s, served $(awk -v s="$served" -v b="${size_of[$profile]}" \
    'BEGIN { printf "%.4f", s / b }')/byte, first byte ${ttfb}s, last 10% $endgame, ok=$ok" >&2
  [[ -n ${BENCH_LOGS:-} ]] && cp "$work/tool.log" "$BENCH_LOGS/$tool-$profile-$run.log"
  rm -rf "$out"
}

# Interleaved as in run.sh: every tool once per round, each round starting
# one tool further down the list.
read -r -a tool_list <<<"$tools"
for run in $(seq "$runs"); do
  for profile in $profiles; do
    link_up "$profile" "$run"
    for ((i = 0; i < ${#tool_list[@]}; i++)); do
      measure "${tool_list[(i + run - 1) % ${#tool_list[@]}]}" "$profile" "$run"
    done
  done
done
link_down

# --- the tables -------------------------------------------------------------------
# The ceiling in MiB/s of file: the bottleneck's rate, or 8 connections at
# the cap, less TCP/IP headers (1448 bytes of payload in a 1500-byte packet;
# the kernel's pacing counts whole packets too).
ceiling_of() { # profile -> "ceiling bottleneck_payload cap8_payload" (cap8 "-" for nginx)
  local rtt mbit loss server mb cap
  read -r rtt mbit loss server mb < <(profile_settings "$1")
  cap="-"
  [[ $server == nginx ]] ||
    cap=$(awk -v b="$(rate_bytes_of "$server")" 'BEGIN { printf "%.2f", 8 * b / 1048576 * 1448 / 1500 }')
  awk -v m="$mbit" -v c="$cap" 'BEGIN { b = m * 1e6 / 8 * 1448 / 1500 / 1048576
    x = (c == "-" || b < c) ? b : c; printf "%.2f %.2f %s\n", x, b, c }'
}

echo
echo "Emulated link (bench/wan_link.c) between two network namespaces; $runs runs each, interleaved; MTU 1500, CUBIC, queue 1 BDP, loss seeds $seed-$((seed + runs - 1)) (one a round)."
echo
for profile in $profiles; do
  read -r rtt mbit loss server mb < <(profile_settings "$profile")
  read -r ceiling bpay cap8 < <(ceiling_of "$profile")
  if [[ $server == nginx ]]; then
    who="nginx, no cap per connection"
    capnote="no cap per connection"
  else
    who="bench/paced_server.py, $server per connection"
    capnote="8 x $server = $cap8 MiB/s of payload"
  fi
  echo "Profile $profile: RTT $rtt ms, bottleneck $mbit Mbit/s, loss $loss % each way, $who; $mb MiB file."
  echo "Ceiling: $ceiling MiB/s = min(bottleneck $bpay MiB/s of TCP payload, $capnote)."
  echo
  echo "| tool | median wall s (min-max) | MiB/s | of ceiling | CPU s | CPU s/GiB | served per byte | first byte s | last 10 % rate / average | good runs |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  for tool in $tools; do
    awk -F'\t' -v t="$tool" -v p="$profile" -v mb="$mb" -v ceil="$ceiling" -v label="$(tool_label "$tool")" "$awk_median"'
      $1 == t && $2 == p { total++ }
      $1 == t && $2 == p && $7 == 1 {
        n++; w[n] = $4; c[n] = $5 + $6; s[n] = $8 / (mb * 1048576)
        if ($9 != "-") { f++; ff[f] = $9 }
        if ($10 != "-") { e++; g[e] = $10 }
        if (n == 1 || $4 < lo) lo = $4; if ($4 > hi) hi = $4
      }
      END {
        if (n == 0) { printf "| %s | - | - | - | - | - | - | - | - | 0/%d |\n", label, total; exit }
        mw = median(w, n); mc = median(c, n)
        printf "| %s | %.2f (%.2f-%.2f) | %.2f | %.2f | %.2f | %.2f | %.4f | %s | %s | %d/%d |\n",
          label, mw, lo, hi, mb / mw, mb / mw / ceil, mc, mc / (mb / 1024), median(s, n),
          f ? sprintf("%.2f", median(ff, f)) : "-", e ? sprintf("%.2f", median(g, e)) : "-", n, total
      }' "$results"
  done
  echo
done
