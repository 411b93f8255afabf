#!/usr/bin/env bash
# Quick functional check of the emulated link (bench/wan_link.c), seconds
# long, fit for CI: builds it, joins two fresh network namespaces through it
# and checks that
#   - ping's round trip is the configured one (40 ms) within a tolerance,
#   - one TCP transfer gets close to, and not over, the 20 Mbit/s bottleneck,
#   - a 20 % loss one way loses about that share of 400 pings.
# Prints one line, "wan selfcheck: PASS ..." or "wan selfcheck: FAIL ...",
# exits 0 or 1, and removes everything it made, also on failure. Root only.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"

fail() {
  echo "wan selfcheck: FAIL ($*)"
  exit 1
}
# Anything lib.sh dies of is a failure too, with its message on stderr.
die() {
  echo "bench: $*" >&2
  fail "$*"
}

((EUID == 0)) || fail "needs root"
install_missing iproute2 iputils-ping curl gcc libc6-dev python3
[[ -c /dev/net/tun ]] || fail "no /dev/net/tun"

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-wan-check.XXXXXX")
server_pid=""
cleanup() {
  # A second Ctrl-C (or timeout's signal to the whole group) must not cut
  # the cleanup short.
  trap '' INT TERM
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  wan_teardown
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wan_build
wan_netns_up
in_client() { ip netns exec "$wan_ns_client" "$@"; }

# --- round trip: 20 ms each way -------------------------------------------------
wan_link_up --delay 20 --rate 20
ping_out=$(in_client ping -n -q -c 20 -i 0.02 -W 1 "$wan_addr_server" || true)
rtt=$(awk -F'[/ ]+' '/^rtt/ { print $7 }' <<<"$ping_out")
[[ -n $rtt ]] || fail "no ping answer through the link: $(tail -n 2 <<<"$ping_out" | tr '\n' ' ')"
# Never under the delay; over it only by the timer's and the stack's own time.
awk -v r="$rtt" 'BEGIN { exit !(r >= 39.9 && r <= 44) }' ||
  fail "ping round trip $rtt ms, configured 40 ms (39.9-44 accepted)"

# --- one TCP transfer through the 20 Mbit/s bottleneck ------------------------
mkdir -p "$work/www"
head -c $((4 * 1024 * 1024)) /dev/urandom >"$work/www/f.bin"
# The paced server with a cap far above the link: it is only a file server.
ip netns exec "$wan_ns_server" python3 "$here/paced_server.py" "$work/www" 8001 2147483647 \
  "$work/served.log" "$wan_addr_server" 2>"$work/server.log" &
server_pid=$!
speed=""
for _ in $(seq 20); do
  speed=$(in_client curl -sf -o /dev/null --max-time 8 -w '%{speed_download}' \
    "http://$wan_addr_server:8001/f.bin") && break
  speed=""
  sleep 0.2
done
[[ -n $speed ]] || fail "no TCP transfer through the link: $(cat "$work/server.log")"
mbit=$(awk -v s="$speed" 'BEGIN { printf "%.1f", s * 8 / 1e6 }')
# 20 Mbit/s carries 19.3 Mbit/s of TCP payload; slow start over 40 ms costs
# a little of a 1.7 s transfer.
awk -v m="$mbit" 'BEGIN { exit !(m >= 13 && m <= 19.5) }' ||
  fail "TCP got $mbit Mbit/s through a 20 Mbit/s bottleneck (13-19.5 accepted)"

# --- loss: 20 % of the answers (server to client), none of the requests -----------
wan_link_up --delay 1 --loss-ab 20 --seed 7
sent=400
ping_out=$(in_client ping -n -q -c "$sent" -i 0.005 -W 1 "$wan_addr_server" || true)
received=$(awk '/packets transmitted/ { print $4 }' <<<"$ping_out")
[[ -n $received ]] || fail "ping through the lossy link printed no summary"
lost=$(awk -v s="$sent" -v r="$received" 'BEGIN { printf "%.1f", 100 * (s - r) / s }')
# 400 draws at 20 %: a standard deviation of 2 points; 3 of them accepted.
awk -v l="$lost" 'BEGIN { exit !(l >= 14 && l <= 26) }' ||
  fail "lost $lost % of $sent pings with 20 % configured (14-26 accepted)"
wan_link_down
counted=$(awk '$1 == "ab" { printf "%d of %d", $5, $3 }' "$work/link-stats.txt")

echo "wan selfcheck: PASS (RTT $rtt ms for 40; TCP $mbit Mbit/s through 20; $lost % of $sent pings lost for 20, the link dropped $counted)"
