#!/usr/bin/env bash
# Kavrin for Windows as a user gets it, under Wine: the installer installs
# silently into a fresh Wine prefix of this test's own, per user and then per
# machine; the installed programs download from an nginx on 127.0.0.1 (the
# window under Xvfb, driven by xdotool); the registry holds the "thunder"
# protocol pointing at the installed kavrin.exe; the uninstaller removes the
# files and the entries. Prints each step with its duration.
# Usage: installed_check.sh INSTALLER ZIP WINDOW_PROBE [PROGRAM...]
#   WINDOW_PROBE: window_probe.exe, or - when the build has no window.
#   PROGRAM: the programs the build made, of kavrin kavrin-get xldl; a check
#   that needs a program the build did not make says so and is not run.
set -uo pipefail
installer=$(realpath "$1")
zip=$(realpath "$2")
probe=$3
shift 3
programs=" $* "
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
source "$scripts/../tests/support/wine_desktop.sh"

# No desktop entries or menus for the host from what Wine installs.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
source "$scripts/lib/wine.sh"
wine=$KAVRIN_WINE64

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-installed.XXXXXX")
export WINEPREFIX=$work/prefix
failures=0
skipped=()
xvfb_pid=
nginx_pid=
cleanup() {
  "$KAVRIN_WINESERVER" -k 2>/dev/null
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
have() { [[ $programs == *" $1 "* ]]; }
needs() {
  local p
  for p in "$@"; do
    have "$p" || { skipped+=("$step (no $p in this build)"); echo "not checked: no $p"; return 1; }
  done
}
step_started=0
step() {
  step_done
  step=$1
  step_started=$(date +%s.%N)
  echo "=== $step"
}
step_done() {
  ((${step_started%.*})) || return 0
  awk -v a="$step_started" -v b="$(date +%s.%N)" 'BEGIN { printf "    %.1f s\n", b - a }'
}

# Every Wine program this script waits for gets a bound; an installer or
# uninstaller that stops to ask something under /S would wait for ever.
bounded() { timeout -k 5 120 "$wine" "$@"; }
# Wine's console output ends lines with CR LF.
w() { bounded "$@" 2>/dev/null | tr -d '\r'; }
# Waits for this script's child PID for at most SECONDS and gives its exit
# code; one that outlives that is killed (137).
wait_child() {
  local pid=$1 seconds=$2
  wait_until "$seconds" child_ended "$pid" || kill -KILL "$pid" 2>/dev/null
  wait "$pid"
}
child_ended() { ! kill -0 "$1" 2>/dev/null; }
unix_path() { w winepath -u "$1"; }
# reg_value KEY NAME (empty NAME: the key's default value); fails when absent.
reg_value() {
  local out
  if [[ -z $2 ]]; then out=$(w reg query "$1" /ve) || return 1
  else out=$(w reg query "$1" /v "$2") || return 1
  fi
  grep -q 'REG_' <<<"$out" || return 1
  sed -n 's/^    .*    REG_[A-Z_]*    \{0,1\}//p' <<<"$out" | head -1
}
reg_absent() { ! w reg query "$1" >/dev/null; }
sha() { sha256sum "$1" | cut -d' ' -f1; }

# nginx serves $work/files; /slow/ is paced per request so that a download
# lasts long enough to be interrupted.
start_files_server() {
  start_nginx "$work/nginx" "$work/files" "log_format bytes '\$body_bytes_sent';" \
    'location /slow/ { limit_rate 512k; access_log '"$work/nginx/slow.log"' bytes; }' || return 1
  base=http://127.0.0.1:$nginx_port
}
slow_bytes() { awk '{ s += $1 } END { print s + 0 }' "$work/nginx/slow.log" 2>/dev/null || echo 0; }
served_at_least() { (($(slow_bytes) >= $1)); }

# check_install HIVE OTHER_HIVE FOLDER: the entries an install must have
# made in its mode's hive, and none in the other. Sets hive, install_dir
# (Windows) and install_unix.
check_install() {
  hive=$1
  local other=$2 expected=$3 key="$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavrin"
  install_dir=$(reg_value "$key" InstallLocation) || { fail "no uninstall entry in $hive"; return 1; }
  install_unix=$(unix_path "$install_dir")
  echo "installed in $install_dir"
  [[ ${install_dir,,} == "${expected,,}" ]] || fail "installed in $install_dir, not $expected"
  local f
  for f in uninstall.exe copyright.txt $(have kavrin && echo kavrin.exe) \
           $(have kavrin-get && echo kavrin-get.exe) $(have xldl && echo xldl.dll); do
    [[ -f $install_unix/$f ]] || fail "$f not installed"
  done
  [[ $(reg_value "$key" DisplayName) == Kavrin ]] || fail "uninstall entry without its name"
  reg_absent "${key/#$hive/$other}" || fail "an uninstall entry in $other too"
  reg_absent "$other\\Software\\Classes\\thunder" || fail "a thunder entry in $other too"
  w uninstaller --list | grep -q '|||Kavrin$' || fail "Kavrin not among the installed programs"
  local quiet
  quiet=$(reg_value "$key" QuietUninstallString)
  [[ $quiet == "\"$install_dir\\uninstall.exe\""*" /S" ]] || fail "quiet uninstall: $quiet"
  if have kavrin; then
    local command
    command=$(reg_value "$hive\\Software\\Classes\\thunder\\shell\\open\\command" "")
    [[ $command == "\"$install_dir\\kavrin.exe\" \"%1\"" ]] || fail "thunder command: $command"
    reg_value "$hive\\Software\\Classes\\thunder" "URL Protocol" >/dev/null ||
      fail "thunder is no URL protocol"
  fi
}

check_shortcut() {
  local menu
  menu=$(unix_path "$1")
  [[ -f $menu/Kavrin.lnk ]] || fail "no Start-menu entry in $1"
}

# Runs the quiet uninstall command the install registered, as the list of
# installed programs does, and waits until the uninstaller's copy (it runs
# from the temporary folder) is done.
uninstall() {
  local key="$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavrin"
  local quiet program arguments
  quiet=$(reg_value "$key" QuietUninstallString) || { fail "no quiet uninstall command"; return; }
  program=${quiet#\"}
  program=${program%%\"*}
  arguments=${quiet#\"*\" }
  # shellcheck disable=SC2086 # the arguments are words
  bounded "$program" $arguments >/dev/null 2>&1
  wait_until 60 test ! -e "$install_unix/uninstall.exe" || fail "uninstaller did not finish"
  timeout 60 "$KAVRIN_WINESERVER" -w
  local f
  for f in uninstall.exe copyright.txt kavrin.exe kavrin-get.exe xldl.dll; do
    [[ ! -e $install_unix/$f ]] || fail "$f left after uninstall"
  done
  reg_absent "$key" || fail "uninstall entry left in $hive"
  reg_absent "$hive\\Software\\Classes\\thunder" || fail "thunder protocol left in $hive"
  reg_absent "$hive\\Software\\Kavrin" || fail "settings key left in $hive"
}

# The window's controls by the ids it gives them (src/app_win/window_layout_win.h).
declare -A control=([url]=101 [name]=103 [start]=104 [folder]=112)
probe() { w "$probe" "$@"; }
probe_text_is() {
  local text
  text=$(probe text "${control[$1]}") && [[ $text == "$2" ]]
}
window_open() { probe wait-window 0 >/dev/null; }
click() {
  local left top right bottom
  read -r left top right bottom < <(probe rect "${control[$1]}") || return 1
  xdotool mousemove $(((left + right) / 2)) $(((top + bottom) / 2)) click 1
}
# A message box of TEXT within SECONDS: prints its title, and closes it.
# The text goes through Wine's reading of the command line as UTF-8.
message_shown() {
  LC_ALL=C.UTF-8 w "$probe" wait-message "$1" $(($2 * 1000))
}

# Closes the window the step opened; a window that does not close is a
# failure, and its process (this script's child) goes.
close_window() {
  local pid=${1:-}
  probe close 30000 || fail "window did not close"
  # Until the program has ended too, so that its files can go.
  if [[ -n $pid ]]; then
    wait_child "$pid" 30 >/dev/null
  else
    timeout 60 "$KAVRIN_WINESERVER" -w || fail "the program did not end"
  fi
}

# The installed window opened with LINK on its command line shows it in the
# URL box and the file's name in the name box, ready to start.
window_takes_link() {
  local how=$1 link=$2 pid=
  if [[ $how == protocol ]]; then
    # As a browser does: the shell looks the scheme up in the registry.
    bounded start "$link" >/dev/null 2>&1
  else
    "$wine" "$install_dir\\kavrin.exe" "$link" >/dev/null 2>&1 &
    pid=$!
  fi
  wait_until 60 probe_text_is url "$link" ||
    fail "$how: the window did not open with the link (URL box: $(probe text "${control[url]}"))"
  # The name comes from the link the "thunder://" one wraps.
  wait_until 30 probe_text_is name window.bin ||
    fail "$how: name box: $(probe text "${control[name]}")"
  close_window $pid
}

# The window as a user drives it: the link typed into the URL box, the name
# box left to follow it, 开始下载 clicked, and "下载完成" shown.
window_downloads() {
  "$wine" "$install_dir\\kavrin.exe" >/dev/null 2>&1 &
  local pid=$! folder
  if ! wait_until 60 window_open; then
    fail "the installed window did not open"
    close_window $pid
    return
  fi
  click url
  xdotool type --delay 20 "$base/window.bin"
  # The name box follows the link once a second.
  wait_until 30 probe_text_is name window.bin || fail "name box: $(probe text "${control[name]}")"
  folder=$(probe text "${control[folder]}")
  click start
  title=$(message_shown 下载完成 90) || fail "no 下载完成 shown"
  [[ ${title:-} == 提示 ]] || fail "下载完成 titled ${title:-nothing}"
  saved=$(unix_path "$folder")/window.bin
  [[ -f $saved && $(sha "$saved") == $(sha "$work/files/window.bin") ]] ||
    fail "window's download differs or is missing (save folder: $folder)"
  close_window $pid
}

# --- the run -------------------------------------------------------------
step "prefix, Xvfb and server"
"$scripts/wine-prefix" "$WINEPREFIX" || { fail "no Wine prefix"; exit 1; }
start_xvfb "$work" || { fail "Xvfb did not start"; exit 1; }
start_files_server || { fail "nginx did not start: $(cat "$work/nginx/error.log")"; exit 1; }
mkdir -p "$work/files/slow" "$work/get"
head -c $((64 << 20)) /dev/urandom >"$work/files/slow/big.bin"
head -c $((3 << 20)) /dev/urandom >"$work/files/window.bin"

step "the portable zip"
# Unpacked anywhere, its programs run from there.
mkdir -p "$work/portable"
(cd "$work/portable" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
portable=$work/portable/$(basename "$zip" .zip)
for f in copyright.txt $(have kavrin && echo kavrin.exe) $(have kavrin-get && echo kavrin-get.exe) \
         $(have xldl && echo xldl.dll); do
  [[ -f $portable/$f ]] || fail "$f not in the zip"
done
if needs kavrin-get xldl; then
  (cd "$work/get" && timeout 120 "$wine" "$portable/kavrin-get.exe" -o portable.bin \
     "$base/window.bin" >/dev/null 2>&1) || fail "kavrin-get.exe from the zip failed"
  [[ -f $work/get/portable.bin && $(sha "$work/get/portable.bin") == $(sha "$work/files/window.bin") ]] ||
    fail "kavrin-get.exe from the zip: the download differs"
fi

step "install per user, silently"
bounded "$installer" /S /CurrentUser >/dev/null 2>&1 || fail "installer exit code $?"
appdata=$(w cmd /c echo %LOCALAPPDATA%)
check_install HKCU HKLM "$appdata\\Programs\\Kavrin"
have kavrin && check_shortcut "$(w cmd /c echo %APPDATA%)\\Microsoft\\Windows\\Start Menu\\Programs"

step "kavrin-get: download, Ctrl+C, continue (64 MiB)"
if needs kavrin-get xldl; then
  (cd "$work/get" && exec "$wine" "$install_dir\\kavrin-get.exe" "$base/slow/big.bin" \
     >"$work/get/out1.txt" 2>"$work/get/err1.txt") &
  get_pid=$!
  # Wine turns the signal into the console's CTRL_C_EVENT, as Ctrl+C in a terminal.
  if wait_until 120 served_at_least $((8 << 20)); then
    kill -INT "$get_pid"
  else
    fail "the download never got going: $(cat "$work/get/err1.txt")"
    kill -KILL "$get_pid"
  fi
  wait_child "$get_pid" 60
  code=$?
  first=$(slow_bytes)
  [[ $code == 130 ]] || fail "interrupted run ended with $code: $(cat "$work/get/err1.txt")"
  grep -q paused "$work/get/err1.txt" || fail "no pause reported: $(cat "$work/get/err1.txt")"
  [[ ! -e $work/get/big.bin ]] || fail "the target exists before it is complete"
  compgen -G "$work/get/big.bin.*" >/dev/null || fail "no partial file kept"
  echo "served before Ctrl+C: $first bytes"
  (cd "$work/get" && timeout 300 "$wine" "$install_dir\\kavrin-get.exe" "$base/slow/big.bin" \
     >"$work/get/out2.txt" 2>"$work/get/err2.txt")
  code=$?
  second=$(($(slow_bytes) - first))
  echo "served to the second run: $second bytes"
  [[ $code == 0 ]] || fail "second run ended with $code: $(cat "$work/get/err2.txt")"
  [[ -f $work/get/big.bin && $(sha "$work/get/big.bin") == $(sha "$work/files/slow/big.bin") ]] ||
    fail "downloaded file differs"
  ((second < (64 << 20))) || fail "the second run fetched everything again"
fi

step "kavrin.exe: download through the window"
needs kavrin xldl && window_downloads

step "a thunder:// link on the command line"
link="thunder://$(printf 'AA%sZZ' "$base/window.bin" | base64 -w0)"
needs kavrin xldl && window_takes_link "command line" "$link"

step "uninstall per user"
uninstall
# The default save folder holds the user's downloads: it stays.
[[ -z ${saved:-} || -f $saved ]] || fail "the window's download went with the uninstall"
[[ ! -e "$(unix_path "$(w cmd /c echo %APPDATA%)\\Microsoft\\Windows\\Start Menu\\Programs")/Kavrin.lnk" ]] ||
  fail "Start-menu entry left"

step "install per machine, silently"
bounded "$installer" /S /AllUsers >/dev/null 2>&1 || fail "installer exit code $?"
check_install HKLM HKCU "$(w cmd /c echo %ProgramFiles%)\\Kavrin"
have kavrin && check_shortcut "$(w cmd /c echo %ProgramData%)\\Microsoft\\Windows\\Start Menu\\Programs"

step "a thunder:// link handed over through the registered protocol"
# Wine's HKEY_CLASSES_ROOT is the machine's classes only, so only a
# per-machine install can be reached this way under Wine.
needs kavrin xldl && window_takes_link protocol "$link"

step "uninstall per machine"
uninstall
[[ ! -e "$(unix_path "$(w cmd /c echo %ProgramData%)\\Microsoft\\Windows\\Start Menu\\Programs")/Kavrin.lnk" ]] ||
  fail "Start-menu entry left"
step_done

for s in "${skipped[@]}"; do echo "not checked: $s"; done
if ((failures)); then echo "installed_check: $failures failure(s)"; exit 1; fi
echo "installed_check: passed"
