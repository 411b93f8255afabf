# Pieces shared by bench/run.sh, bench/wan.sh and bench/wan_selfcheck.sh.
# Sourced, never run. The caller sets `here` (this folder) and `work` (its
# scratch folder) and calls its own cleanup, which calls wan_teardown when it
# used the namespaces.
# shellcheck shell=bash disable=SC2154

die() {
  echo "bench: $*" >&2
  exit 1
}

# Installs whichever of the given Debian packages is missing.
install_missing() {
  local p missing=()
  for p in "$@"; do
    [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == "install ok installed" ]] || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "bench: installing ${missing[*]}" >&2
  if ! DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
    ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
    die "could not install ${missing[*]}"
  fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A rate with a k or m suffix (25m = 25 MiB/s) in bytes per second.
rate_bytes_of() {
  awk -v r="$1" 'BEGIN { n = r + 0; u = tolower(substr(r, length(r)));
    if (u == "k") n *= 1024; else if (u == "m") n *= 1048576; printf "%.0f", n }'
}

# nginx serving ROOT on LISTEN (address:port), its pid, logs and temp folders
# under $work, each response's bytes logged to SERVED_LOG.
write_nginx_conf() { # conf listen root served_log
  mkdir -p "$work/nginx-temp"
  cat >"$1" <<EOF
user root;
worker_processes auto;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 1024; }
http {
  # What the server sent for each request, whole response with headers: the
  # sum over a run, per byte of file, is what the tool wasted.
  log_format sent \$bytes_sent;
  access_log $4 sent;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
  types { application/octet-stream bin; }
  server {
    listen $2;
    root $3;
  }
}
EOF
}

# Bytes logged as sent since the log was emptied. A request is logged when it
# ends, which for a connection the client dropped can come a moment after the
# tool exits: wait until the sum holds still.
served_bytes() { # served_log
  local before=-1 now
  for _ in $(seq 30); do
    now=$(awk '{ s += $1 } END { printf "%.0f", s }' "$1")
    [[ $now == "$before" ]] && break
    before=$now
    sleep 0.2
  done
  echo "$now"
}

# Whether a run left the right file: 1, or 0 with why on stderr.
output_ok() { # status out expected_sha tool profile run tool_log
  if [[ $1 == 0 && -f $2/file.bin ]] && [[ $(sha256sum "$2/file.bin" | cut -d' ' -f1) == "$3" ]]; then
    echo 1
  else
    echo "bench: $4 ($5, run $6) failed: exit $1; $(tail -n 3 "$7")" >&2
    echo 0
  fi
}

command_of() { # tool url out kavrin_get -> the command line, one word a line
  local url=$2 out=$3
  case $1 in
    kavrin-get) printf '%s\n' "$4" "$url" -d "$out" -o file.bin ;;
    curl) printf '%s\n' curl -sS -f -o "$out/file.bin" "$url" ;;
    wget) printf '%s\n' wget -q -O "$out/file.bin" "$url" ;;
    aria2c-x1) printf '%s\n' aria2c -q -x1 -d "$out" -o file.bin "$url" ;;
    aria2c-x8) printf '%s\n' aria2c -q -x8 -s8 -k1M -d "$out" -o file.bin "$url" ;;
    axel) printf '%s\n' axel -q -n 8 -o "$out/file.bin" "$url" ;;
    wget2) printf '%s\n' wget2 -q --max-threads=16 --chunk-size=1M -O "$out/file.bin" "$url" ;;
    *) die "unknown tool $1" ;;
  esac
}

tool_label() {
  case $1 in
    aria2c-x1) echo "aria2c -x1" ;;
    aria2c-x8) echo "aria2c -x8 -s8 -k1M" ;;
    axel) echo "axel -n 8" ;;
    wget2) echo "wget2 --max-threads=16 --chunk-size=1M" ;;
    *) echo "$1" ;;
  esac
}

# For awk programs: median of a[1..n] (sorts a).
# shellcheck disable=SC2034
awk_median='
function median(a, n,   i, j, x) {
  for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}'

# --- the emulated wide-area link ---------------------------------------------
# Two network namespaces, a server side and a client side, each holding one
# TUN device made by wan_link, which carries every packet between them. Only
# 10.77.0.1 (server) and 10.77.0.2 (client) exist there, with no default
# route: nothing can leave the two namespaces.
wan_ns_server="kwan-s-$$"
wan_ns_client="kwan-c-$$"
wan_addr_server=10.77.0.1
wan_addr_client=10.77.0.2
wan_dev=wan0
wan_link_pid=""
wan_made_ns=""
wan_allowed_cc=""

wan_build() { # -> $work/wan_link
  cc -O2 -Wall -Wextra -Werror -o "$work/wan_link" "$here/wan_link.c" || die "wan_link.c did not build"
}

# The namespaces, with CUBIC (new namespaces take the host's default, which
# may be another), no IPv6 (no chatter of its own on the link) and no TCP
# metrics cache (a run must not start from the last run's ssthresh).
wan_netns_up() {
  local ns allowed
  for ns in "$wan_ns_server" "$wan_ns_client"; do
    ip netns add "$ns" || die "could not make namespace $ns"
    wan_made_ns+=" $ns"
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
      net.ipv6.conf.default.disable_ipv6=1 net.ipv4.tcp_no_metrics_save=1 >/dev/null
    ip -n "$ns" link set lo up
  done
  # Servers bind their address before the link that brings it exists.
  ip netns exec "$wan_ns_server" sysctl -qw net.ipv4.ip_nonlocal_bind=1 >/dev/null
  # Outside the host's own namespace only "allowed" algorithms can be made
  # the default: allow CUBIC for a moment, then put the list back.
  allowed=$(sysctl -n net.ipv4.tcp_allowed_congestion_control)
  if [[ " $allowed " != *" cubic "* ]]; then
    wan_allowed_cc=$allowed
    sysctl -qw net.ipv4.tcp_allowed_congestion_control="$allowed cubic" >/dev/null
  fi
  for ns in "$wan_ns_server" "$wan_ns_client"; do
    ip netns exec "$ns" sysctl -qw net.ipv4.tcp_congestion_control=cubic >/dev/null || true
  done
  wan_restore_allowed_cc
  for ns in "$wan_ns_server" "$wan_ns_client"; do
    [[ $(ip netns exec "$ns" sysctl -n net.ipv4.tcp_congestion_control) == cubic ]] ||
      die "could not make CUBIC the congestion control in $ns"
  done
}

wan_restore_allowed_cc() {
  [[ -n $wan_allowed_cc ]] || return 0
  sysctl -qw net.ipv4.tcp_allowed_congestion_control="$wan_allowed_cc" >/dev/null || true
  wan_allowed_cc=""
}

# Starts the link with wan_link's options (replacing a running one) and gives
# its two ends their addresses. Its counters go to $work/link-stats.txt when
# it stops.
wan_link_up() { # wan_link options...
  wan_link_down
  : >"$work/link.out"
  "$work/wan_link" --stats "$work/link-stats.txt" "$@" \
    "$wan_ns_server:$wan_dev" "$wan_ns_client:$wan_dev" >"$work/link.out" 2>"$work/link.err" &
  wan_link_pid=$!
  for _ in $(seq 50); do
    grep -q ready "$work/link.out" && break
    kill -0 "$wan_link_pid" 2>/dev/null || die "wan_link did not start: $(cat "$work/link.err")"
    sleep 0.1
  done
  grep -q ready "$work/link.out" || die "wan_link did not become ready"
  ip -n "$wan_ns_server" addr add "$wan_addr_server" peer "$wan_addr_client" dev "$wan_dev"
  ip -n "$wan_ns_client" addr add "$wan_addr_client" peer "$wan_addr_server" dev "$wan_dev"
  # A long device queue: the only drops are to be the emulated ones.
  ip -n "$wan_ns_server" link set "$wan_dev" mtu 1500 txqueuelen 10000 up
  ip -n "$wan_ns_client" link set "$wan_dev" mtu 1500 txqueuelen 10000 up
}

wan_link_down() {
  [[ -n $wan_link_pid ]] || return 0
  kill "$wan_link_pid" 2>/dev/null || true
  wait "$wan_link_pid" 2>/dev/null || true
  wan_link_pid=""
}

# Everything wan_netns_up and wan_link_up made, safe to call more than once.
# A process left in a namespace (a tool cut off by an interrupt) is one this
# script started: it is stopped by its pid before the namespace goes.
wan_teardown() {
  local ns pids
  wan_link_down
  wan_restore_allowed_cc
  for ns in $wan_made_ns; do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    if [[ -n $pids ]]; then
      # shellcheck disable=SC2086
      kill $pids 2>/dev/null || true
      sleep 0.3
      pids=$(ip netns pids "$ns" 2>/dev/null || true)
      # shellcheck disable=SC2086
      [[ -z $pids ]] || kill -9 $pids 2>/dev/null || true
    fi
    ip netns del "$ns" 2>/dev/null || true
  done
  wan_made_ns=""
}
