# Sourced by the Windows tests that drive programs on a desktop
# (tests/app_win/desktop_window_test.sh, tests/install_win/installed_check.sh):
# bounded polling, an Xvfb display and an nginx on a free loopback port. Each
# start records its pid; the caller's EXIT trap ends them.

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; fails once
# SECONDS have passed.
wait_until() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

port_open() { (exec 9<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# start_xvfb DIR: Xvfb picks a free display itself and writes its number.
# Sets DISPLAY and xvfb_pid; the log is DIR/xvfb.log.
start_xvfb() {
  local dir=$1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until 30 test -s "$dir/display" || return 1
  export DISPLAY=:$(head -n1 "$dir/display")
}

# start_nginx DIR ROOT [HTTP_LINES [SERVER_LINES]]: nginx serving ROOT on a
# free port of 127.0.0.1, its files in DIR; the lines go into its http and
# server blocks. Sets nginx_port and nginx_pid.
start_nginx() {
  local dir=$1 root=$2 http_lines=${3:-} server_lines=${4:-} try
  mkdir -p "$dir"
  for try in 1 2 3 4 5 6 7 8; do
    nginx_port=$(shuf -i 20000-60999 -n 1)
    port_open "$nginx_port" && continue
    cat >"$dir/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
$( ((EUID == 0)) && echo "user root;")
events { worker_connections 256; }
http {
  access_log $dir/access.log combined;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  default_type application/octet-stream;
  $http_lines
  server {
    listen 127.0.0.1:$nginx_port;
    root $root;
    $server_lines
  }
}
CONF
    nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" >/dev/null 2>&1 &
    nginx_pid=$!
    # Listening, and still alive: it was not another server that took the port.
    if wait_until 10 port_open "$nginx_port" && sleep 0.5 && kill -0 "$nginx_pid" 2>/dev/null; then
      return 0
    fi
    kill "$nginx_pid" 2>/dev/null
    nginx_pid=
  done
  return 1
}
