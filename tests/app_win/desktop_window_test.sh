#!/usr/bin/env bash
# The real window once on a desktop: kavrin.exe and xldl.dll under Xvfb in a
# Wine prefix of their own, a file served by nginx on 127.0.0.1. xdotool
# types the link into 编辑框1 and clicks 开始下载 (按钮2) as a user would;
# window_probe reads the controls and waits for the box "下载完成"; the file
# must then have the served SHA-256. Every wait polls for a state with its
# own bound, so a slow machine only takes longer.
# usage: desktop_window_test.sh BIN_DIR PROBE_EXE WORK_DIR [SCREENSHOT.png]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$1 probe=$2 work=$3 shot=${4:-}
source "$root/scripts/lib/wine.sh"
source "$root/tests/support/wine_desktop.sh"
for tool in Xvfb xdotool nginx sha256sum; do
  command -v "$tool" >/dev/null || { echo "desktop test: $tool is missing" >&2; exit 1; }
done

run=$work/run
rm -rf "$run"
mkdir -p "$run/program" "$run/www"
cp "$bin/kavrin.exe" "$bin/xldl.dll" "$run/program/"
# Its own prefix: the display driver is chosen when a prefix's desktop
# starts, and the other tests' prefix starts it without a display.
export WINEPREFIX=$work/wineprefix
"$root/scripts/wine-prefix" "$WINEPREFIX"
# A screenshot shows the window in a desktop of Wine's own, which draws the
# frames and captions that Xvfb without a window manager leaves out; the
# test itself runs without one.
if [[ -n $shot ]]; then
  "$KAVRIN_WINE64" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  "$KAVRIN_WINE64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
else
  "$KAVRIN_WINE64" reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1 || true
fi
"$KAVRIN_WINESERVER" -w

pids=()
cleanup() {
  "$KAVRIN_WINESERVER" -k 2>/dev/null || true
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

start_xvfb "$run" || { echo "desktop test: Xvfb did not start" >&2; exit 1; }
pids+=("$xvfb_pid")

head -c 3145728 /dev/urandom >"$run/www/file.bin"
served=$(sha256sum <"$run/www/file.bin" | cut -d' ' -f1)
start_nginx "$run/nginx" "$run/www" || { echo "desktop test: nginx did not start" >&2; exit 1; }
pids+=("$nginx_pid")
url=http://127.0.0.1:$nginx_port/file.bin

probe() { "$KAVRIN_WINE64" "$probe" "$@" | tr -d '\r'; }
centre_of() {
  local l t r b
  read -r l t r b < <(probe rect "$1")
  echo "$(((l + r) / 2)) $(((t + b) / 2))"
}
# The ids the window gives its controls (window_layout_win.h).
url_box=101 name_box=103 start_button=104 folder_box=112

"$KAVRIN_WINE64" "$run/program/kavrin.exe" >"$run/kavrin.log" 2>&1 &
kavrin_pid=$!
pids+=("$kavrin_pid")
probe wait-window 90000
# 编辑框2 holds the default save folder beside the program.
folder=$(probe text $folder_box)
[[ $folder == *'\下载目录' ]] || { echo "desktop test: save folder '$folder'" >&2; exit 1; }

# The user clicks into the URL box and types the link.
read -r x y < <(centre_of $url_box)
xdotool mousemove "$x" "$y" click 1
xdotool type --delay 20 "$url"
probe wait-text $url_box "$url" 20000
# The suggestion names the file within its second.
probe wait-text $name_box file.bin 20000
read -r x y < <(centre_of $start_button)
xdotool mousemove "$x" "$y" click 1

# The box "下载完成" titled "提示"; the probe closes it.
title=$(probe wait-message 下载完成 120000)
[[ $title == 提示 ]] || { echo "desktop test: the box is titled '$title'" >&2; exit 1; }
if [[ -n $shot ]] && command -v xwd >/dev/null && command -v pnmcut >/dev/null; then
  sleep 1  # what the box covered paints itself again
  read -r l t r b < <(probe window-rect)
  xwd -root -silent | xwdtopnm 2>/dev/null |
    pnmcut -left $((l - 12)) -top $((t - 12)) -width $((r - l + 24)) -height $((b - t + 24)) |
    pnmtopng >"$shot"
  echo "desktop test: screenshot in $shot"
fi

saved=$run/program/下载目录/file.bin
[[ -f $saved ]] || { echo "desktop test: no file at $saved" >&2; ls -R "$run/program" >&2; exit 1; }
got=$(sha256sum <"$saved" | cut -d' ' -f1)
[[ $got == "$served" ]] || { echo "desktop test: SHA-256 $got, served $served" >&2; exit 1; }

# Closing the window ends the program with status 0.
probe close 30000
status=0
wait "$kavrin_pid" || status=$?
[[ $status == 0 ]] || { echo "desktop test: kavrin.exe ended with $status" >&2; exit 1; }

# A link on the command line (a browser handing over a "thunder://" link)
# waits in the URL box, ready to start.
link="thunder://$(printf 'AA%sZZ' "$url" | base64 -w0)"
"$KAVRIN_WINE64" "$run/program/kavrin.exe" "$link" >>"$run/kavrin.log" 2>&1 &
kavrin_pid=$!
pids+=("$kavrin_pid")
probe wait-text $url_box "$link" 60000
probe close 30000
status=0
wait "$kavrin_pid" || status=$?
[[ $status == 0 ]] || { echo "desktop test: kavrin.exe with a link ended with $status" >&2; exit 1; }
echo "desktop test: downloaded through the window, SHA-256 $got; a thunder:// link waits in the URL box"
