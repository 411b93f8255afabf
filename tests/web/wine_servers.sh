#!/usr/bin/env bash
# tests/web/wine_servers.sh up|down DIR: the servers the Windows build's proxy
# and TLS tests reach on Linux loopback, since a Windows program under Wine
# cannot start and stop Linux programs itself. "up" makes two self-signed
# certificates (one the tests trust, one they do not), starts nginx with a
# plain server, a TLS server for each certificate, and tinyproxy demanding
# Basic credentials puser:ppass, and writes DIR/servers.env; "down" stops them
# and removes DIR. Plain links name "localhost": Wine's WinHTTP sends a
# request for the proxy's own host without its absolute form.
set -euo pipefail
action=${1:?usage: wine_servers.sh up|down DIR}
dir=${2:?usage: wine_servers.sh up|down DIR}

stop() {
  local f
  for f in "$dir/nginx.pid" "$dir/tinyproxy.pid"; do
    [[ -f $f ]] && kill "$(cat "$f")" 2>/dev/null || true
  done
}

if [[ $action == down ]]; then
  stop
  rm -rf "$dir"
  exit 0
fi

stop
rm -rf "$dir"
mkdir -p "$dir"

# Below the kernel's ephemeral range, where outgoing connections would
# collide with a listener; a port taken meanwhile makes start() fail and retry.
free_port() {
  local p
  while true; do
    p=$((20000 + RANDOM % 12000))
    (: </dev/tcp/127.0.0.1/$p) 2>/dev/null || { echo "$p"; return; }
  done
}

wait_port() {
  local i
  for i in $(seq 100); do
    (: </dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "wine_servers.sh: nothing listens on $1" >&2
  return 1
}

source "$(dirname "$0")/../support/test_cert.sh"
make_test_certificate "$dir" trusted
make_test_certificate "$dir" untrusted

start() {
  plain=$(free_port)
  tls=$(free_port)
  untrusted=$(free_port)
  proxy=$(free_port)

  cat >"$dir/nginx.conf" <<EOF
daemon on;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/nginx-error.log warn;
$( [[ $(id -u) == 0 ]] && echo "user root;" )
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  default_type text/plain;
  server {
    listen 127.0.0.1:$plain;
    location = /page { return 200 "hello"; }
  }
  server {
    listen 127.0.0.1:$tls ssl;
    ssl_certificate $dir/trusted-cert.pem;
    ssl_certificate_key $dir/trusted-key.pem;
    location = /down { return 302 http://localhost:$plain/page; }
    location / { return 200 "tls \$request_uri"; }
  }
  server {
    listen 127.0.0.1:$untrusted ssl;
    ssl_certificate $dir/untrusted-cert.pem;
    ssl_certificate_key $dir/untrusted-key.pem;
    location / { return 200 "tls \$request_uri"; }
  }
}
EOF
  nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/nginx-error.log" || return 1

  cat >"$dir/tinyproxy.conf" <<EOF
Port $proxy
Listen 127.0.0.1
Timeout 30
MaxClients 20
Allow 127.0.0.1
DisableViaHeader Yes
LogLevel Connect
BasicAuth puser ppass
EOF
  tinyproxy -d -c "$dir/tinyproxy.conf" >"$dir/tinyproxy.log" 2>&1 &
  echo $! >"$dir/tinyproxy.pid"

  for p in "$plain" "$tls" "$untrusted" "$proxy"; do wait_port "$p" || return 1; done
  # The body nginx gives its redirect, which a fetch that does not follow it
  # returns as the page.
  curl -sk --max-redirs 0 -o "$dir/redirect-body" "https://localhost:$tls/down" || return 1
}

started=0
for attempt in 1 2 3 4 5; do
  if start; then
    started=1
    break
  fi
  stop
done
if [[ $started != 1 ]]; then
  echo "wine_servers.sh: the servers did not start" >&2
  exit 1
fi

cat >"$dir/servers.env" <<EOF
plain=$plain
tls=$tls
untrusted=$untrusted
proxy=$proxy
cert=Z:$dir/trusted-cert.pem
proxylog=Z:$dir/tinyproxy.log
redirectbody=Z:$dir/redirect-body
EOF
