#!/usr/bin/env bash
# win_nginx_fixture.sh start|stop DIR: the nginx the Windows engine tests
# download from, run on the Linux side of Wine on free ports of 127.0.0.1.
# start writes DIR/files (the served files and their sha256), DIR/port,
# DIR/tls_port (a certificate no store trusts), DIR/trusted_tls_port (the
# test certificate DIR/trusted-cert.pem, which the tests trust) and
# DIR/access.log, whose lines show what each request
# carried (Range, If-Range, Referer, Cookie) and how many requests its
# connection had carried.
set -euo pipefail
action=${1:?usage: win_nginx_fixture.sh start|stop DIR}
dir=${2:?usage: win_nginx_fixture.sh start|stop DIR}

if [[ $action == stop ]]; then
  if [[ -f $dir/nginx.pid ]]; then
    kill "$(cat "$dir/nginx.pid")" 2>/dev/null || true
  fi
  exit 0
fi

rm -rf "$dir"
mkdir -p "$dir/files" "$dir/tmp"
head -c $((24 * 1024 * 1024 + 12345)) /dev/urandom >"$dir/files/big.bin"
sha256sum "$dir/files/big.bin" | cut -d' ' -f1 >"$dir/big.sha256"
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port)
tls_port=$(free_port)
trusted_tls_port=$(free_port)
# A certificate no Windows store trusts: https must fail its check.
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 2 \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
source "$(dirname "$0")/../support/test_cert.sh"
make_test_certificate "$dir" trusted

cat >"$dir/nginx.conf" <<EOF
worker_processes 1;
daemon on;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 512; }
http {
  log_format probe '\$host \$uri range="\$http_range" if_range="\$http_if_range" '
                   'referer="\$http_referer" cookie="\$http_cookie" reqs=\$connection_requests';
  access_log $dir/access.log probe;
  client_body_temp_path $dir/tmp;
  proxy_temp_path $dir/tmp;
  fastcgi_temp_path $dir/tmp;
  uwsgi_temp_path $dir/tmp;
  scgi_temp_path $dir/tmp;
  keepalive_requests 1000;
  server {
    listen 127.0.0.1:$port;
    root $dir/files;
    # To another origin (the same server under another name).
    location = /hop { return 302 http://localhost:$port/big.bin; }
    location = /slow.bin { alias $dir/files/big.bin; limit_rate 1m; }
  }
  server {
    listen 127.0.0.1:$tls_port ssl;
    ssl_certificate $dir/cert.pem;
    ssl_certificate_key $dir/key.pem;
    root $dir/files;
  }
  server {
    listen 127.0.0.1:$trusted_tls_port ssl;
    ssl_certificate $dir/trusted-cert.pem;
    ssl_certificate_key $dir/trusted-key.pem;
    root $dir/files;
    # Down to plain http, which an https download must refuse.
    location = /down { return 302 http://localhost:$port/big.bin; }
  }
}
EOF
/usr/sbin/nginx -c "$dir/nginx.conf" -p "$dir"
echo "$port" >"$dir/port"
echo "$tls_port" >"$dir/tls_port"
echo "$trusted_tls_port" >"$dir/trusted_tls_port"
