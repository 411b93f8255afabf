# Wine as the Windows build uses it, sourced by scripts/wine-prefix and
# scripts/wine-run: Debian's 64-bit loader, quiet, and no prompts to install
# Mono or Gecko, which no Kavrin program needs.
KAVRIN_WINE64=/usr/lib/wine/wine64
KAVRIN_WINESERVER=/usr/lib/wine/wineserver
[[ -x $KAVRIN_WINE64 ]] || KAVRIN_WINE64=$(command -v wine64 || echo wine64)
[[ -x $KAVRIN_WINESERVER ]] || KAVRIN_WINESERVER=$(command -v wineserver || echo wineserver)
# The server itself: Debian's wineserver script fixes its lingering at 0.
KAVRIN_WINESERVER_BINARY=/usr/lib/wine/wineserver64
[[ -x $KAVRIN_WINESERVER_BINARY ]] || KAVRIN_WINESERVER_BINARY=$KAVRIN_WINESERVER
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
