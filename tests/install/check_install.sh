#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a packager and a
# desktop get: the programs (answering --version and --help without a
# display; the sheet reader beside them), the desktop entry (valid), the icon theme files, the AppStream
# metainfo (valid), the manual page of smevo-cli, the systemd unit of
# `smevo-cli serve` (naming the installed program), the README, the sample
# settings file, the copyright file and the changelog.
# Usage: check_install.sh BUILD_DIR VERSION
set -euo pipefail
BUILD="$1"
VERSION="$2"
PREFIX="$(mktemp -d)"
trap 'rm -rf "$PREFIX"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

fail() { echo "check_install: $*" >&2; exit 1; }
for f in bin/smevo bin/smevo-cli bin/smevo-gateway-sim bin/smevo-sheet-reader share/applications/smevo.desktop \
  share/icons/hicolor/scalable/apps/smevo.svg share/icons/hicolor/48x48/apps/smevo.png \
  share/icons/hicolor/256x256/apps/smevo.png share/metainfo/com.example.smevo.metainfo.xml \
  share/man/man1/smevo-cli.1.gz lib/systemd/system/smevo-serve.service share/doc/smevo/README.md \
  share/doc/smevo/MESSENGER.INI.sample share/doc/smevo/copyright share/doc/smevo/changelog.gz; do
  [ -e "$PREFIX/$f" ] || fail "missing $f"
done
desktop-file-validate "$PREFIX/share/applications/smevo.desktop" || fail "desktop entry does not validate"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$PREFIX/share/metainfo/com.example.smevo.metainfo.xml" >/dev/null ||
    fail "metainfo does not validate"
fi
grep -qE '^ExecStart=/.*/bin/smevo-cli serve$' "$PREFIX/lib/systemd/system/smevo-serve.service" ||
  fail "the unit does not start smevo-cli serve"
gzip -t "$PREFIX/share/doc/smevo/changelog.gz" || fail "changelog.gz is not gzip"

# No display and no platform plugin named: --version and --help must not need one.
out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/smevo" --version)"
[ "$out" = "smevo $VERSION" ] || fail "smevo --version said '$out'"
env -u DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/smevo" --help | grep -q '用法：smevo' || fail "smevo --help"
out="$("$PREFIX/bin/smevo-cli" --version)"
[ "$out" = "smevo-cli $VERSION" ] || fail "smevo-cli --version said '$out'"
out="$("$PREFIX/bin/smevo-gateway-sim" --version)"
[ "$out" = "smevo-gateway-sim $VERSION" ] || fail "smevo-gateway-sim --version said '$out'"
# The sheet reader beside the programs answers; without arguments it says how it is used.
if "$PREFIX/bin/smevo-sheet-reader" </dev/null 2>/dev/null; then fail "smevo-sheet-reader ran without arguments"; fi
out="$("$PREFIX/bin/smevo-sheet-reader" 2>&1 </dev/null || true)"
case "$out" in "smevo-sheet-reader (xls|xlsx)"*) ;; *) fail "smevo-sheet-reader said '$out'" ;; esac
echo "check_install: ok"
