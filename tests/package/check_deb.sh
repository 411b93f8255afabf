#!/usr/bin/env bash
# Checks the Debian package scripts/package made: its name, fields and
# computed dependencies, its file list, hardened binaries, and lintian with
# no errors. Prints what it read, for the record. Usage: check_deb.sh DEB
set -uo pipefail
deb=$1
version=$2
failures=0
fail() { echo "check_deb: $*"; failures=$((failures + 1)); }

arch=$(dpkg --print-architecture)
[[ "$(basename "$deb")" == "kavrin_${version}_${arch}.deb" ]] || fail "file name $(basename "$deb")"
[[ "$(dpkg-deb -f "$deb" Package)" == kavrin ]] || fail "Package field"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "Version field"
[[ "$(dpkg-deb -f "$deb" Architecture)" == "$arch" ]] || fail "Architecture field"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Computed from the binaries: the window's toolkit, the engine's transfer
# and text libraries, the C library; nothing named by hand.
for lib in libc6 libstdc++6 libqt6widgets6 libcurl4 libicu; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
echo "$files"
app=org.kavrin.Kavrin
for f in ./usr/bin/kavrin ./usr/bin/kavrin-get ./usr/lib/kavrin/libxldl.so \
         ./usr/share/applications/$app.desktop ./usr/share/metainfo/$app.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/$app.svg \
         ./usr/share/icons/hicolor/48x48/apps/$app.png \
         ./usr/share/icons/hicolor/128x128/apps/$app.png \
         ./usr/share/man/man1/kavrin.1.gz ./usr/share/man/man1/kavrin-get.1.gz \
         ./usr/share/doc/kavrin/copyright ./usr/share/doc/kavrin/changelog.gz; do
  grep -qxF "$f" <<<"$files" || fail "missing $f"
done
# Only the program's files: nothing for the system's library path, no
# headers, no build or test leftovers.
unexpected=$(grep -v -E '/$|^\./usr/(bin/kavrin(-get)?|lib/kavrin/libxldl\.so|share/(applications|metainfo|icons|man|doc)/.*)$' <<<"$files")
[[ -z "$unexpected" ]] || fail "unexpected files: $unexpected"

# Debian's hardening reached the binaries: full RELRO, stack protector; and
# the debug information is stripped.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for bin in usr/bin/kavrin usr/bin/kavrin-get usr/lib/kavrin/libxldl.so; do
  # Read whole before matching: grep -q closing the pipe early would fail it.
  headers=$(readelf -lW "$unpacked/$bin")
  dynamic=$(readelf -dW "$unpacked/$bin")
  symbols=$(readelf -sW --dyn-syms "$unpacked/$bin")
  sections=$(readelf -SW "$unpacked/$bin")
  grep -q GNU_RELRO <<<"$headers" || fail "$bin: no RELRO"
  grep -q 'BIND_NOW\|FLAGS_1.*NOW' <<<"$dynamic" || fail "$bin: no BIND_NOW"
  grep -q __stack_chk_fail <<<"$symbols" || fail "$bin: no stack protector"
  grep -q '\.debug_info' <<<"$sections" && fail "$bin: not stripped"
done

echo "lintian:"
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1)
echo "${lintian_out:-(nothing to report)}"
grep -q '^E: ' <<<"$lintian_out" && fail "lintian reports errors"

((failures)) && { echo "check_deb: $failures failure(s)"; exit 1; }
echo "check_deb: $(basename "$deb") passed"
