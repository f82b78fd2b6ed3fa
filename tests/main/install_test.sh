#!/bin/sh
# Installs the build into a fresh DESTDIR and checks that it is a well-formed desktop application:
# the program, its desktop entry, its icon and its AppStream metadata, each where a desktop
# looks for them, and each accepted by the freedesktop validators; and that the manual pages, the
# copyright file and the changelog are where man and Debian look for them.
set -eu
build=$1
id=io.github.chirarin.Chirarin
dest=$(mktemp -d "${TMPDIR:-/tmp}/chirarin-install-XXXXXX")
trap 'rm -rf "$dest"' EXIT

DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
root=$dest/usr

test -x "$root/bin/chirarin"
desktop-file-validate "$root/share/applications/$id.desktop"
grep -qx "Exec=chirarin" "$root/share/applications/$id.desktop"
grep -qx "Icon=$id" "$root/share/applications/$id.desktop"
file "$root/share/icons/hicolor/32x32/apps/$id.png" | grep -q "PNG image data, 32 x 32"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml"
# The installed tree as a whole: metadata, desktop entry and icon found together.
appstreamcli validate-tree --no-net "$root"
for page in chirarin chirarin-render; do
  gzip -t "$root/share/man/man1/$page.1.gz"
done
grep -q '^License: Expat$' "$root/share/doc/chirarin/copyright"
gzip -t "$root/share/doc/chirarin/changelog.gz"
echo "installed and valid"
