#!/usr/bin/env bash
# Checks a built smevo_VERSION_amd64.deb without installing it on this
# machine: lintian (no errors), the file list (dpkg-deb -c), the declared
# dependencies, the AppStream metainfo, the desktop entry and the systemd unit,
# then unpacks it into a throwaway root (dpkg -x) and runs the programs there.
# Usage: check-package.sh DEB VERSION
set -euo pipefail
DEB="$1"
VERSION="$2"
ROOTDIR="$(mktemp -d)"
trap 'rm -rf "$ROOTDIR"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

# lintian warns "running with root privileges is not recommended" as root;
# it only reads the archive.
lintian --fail-on error "$DEB" ||
  fail "lintian reports errors"

contents="$(dpkg-deb -c "$DEB" | awk '{print $6}')"
for f in ./usr/bin/smevo ./usr/bin/smevo-cli ./usr/bin/smevo-gateway-sim \
  ./usr/share/applications/smevo.desktop ./usr/share/icons/hicolor/scalable/apps/smevo.svg \
  ./usr/share/icons/hicolor/48x48/apps/smevo.png ./usr/share/metainfo/com.example.smevo.metainfo.xml \
  ./usr/share/man/man1/smevo-cli.1.gz ./usr/share/doc/smevo/MESSENGER.INI.sample \
  ./usr/share/doc/smevo/copyright ./usr/share/doc/smevo/changelog.gz \
  ./usr/lib/systemd/system/smevo-serve.service; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done

depends="$(dpkg-deb -f "$DEB" Depends)"
for d in libqt6widgets6 libsqlite3-0 libcurl4 libssl3 adduser; do
  grep -q "\\b$d\\b" <<<"$depends" || fail "Depends lacks $d: $depends"
done
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "package version is not $VERSION"

dpkg-deb -x "$DEB" "$ROOTDIR"
appstreamcli validate --no-net "$ROOTDIR/usr/share/metainfo/com.example.smevo.metainfo.xml" ||
  fail "the metainfo does not validate"
desktop-file-validate "$ROOTDIR/usr/share/applications/smevo.desktop" || fail "the desktop entry does not validate"

if command -v systemd-analyze >/dev/null; then
  # The unit as installed, its program path pointed at the unpacked copy.
  unit="$ROOTDIR/smevo-serve.service"
  sed "s|^ExecStart=/usr/bin/|ExecStart=$ROOTDIR/usr/bin/|" \
    "$ROOTDIR/usr/lib/systemd/system/smevo-serve.service" >"$unit"
  systemd-analyze verify --man=no "$unit" || fail "systemd-analyze verify reports problems"
else
  echo "check-package: systemd-analyze not installed, the unit is not verified"
fi

out="$("$ROOTDIR/usr/bin/smevo-cli" --version)"
[ "$out" = "smevo-cli $VERSION" ] || fail "smevo-cli --version said '$out'"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$ROOTDIR/usr/bin/smevo" --version)"
[ "$out" = "smevo $VERSION" ] || fail "smevo --version said '$out'"
out="$("$ROOTDIR/usr/bin/smevo-gateway-sim" --version)"
[ "$out" = "smevo-gateway-sim $VERSION" ] || fail "smevo-gateway-sim --version said '$out'"
echo "check-package: $(basename "$DEB") ok ($(du -k "$DEB" | cut -f1) KB)"
