#!/bin/sh
# Fetches Debian's source package of Mbed TLS (patches applied) into DEST, for both builds.
# Usage: fetch_mbedtls.sh DEST
#
# apt-get source needs a deb-src index: when apt knows none for mbedtls, a deb-src twin of the
# machine's deb822 sources is added (/etc/apt/sources.list.d/quillon-src.sources) and the lists
# are updated, as root or through sudo as tools/setup.sh does. Nothing else is installed.
set -e
dest=$1
[ -n "$dest" ] || { echo "usage: fetch_mbedtls.sh DEST" >&2; exit 2; }
[ -f "$dest/include/mbedtls/version.h" ] && exit 0

if [ "$(id -u)" = 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
else
    SUDO=none
fi

if ! apt-cache showsrc mbedtls 2>/dev/null | grep -q '^Package: mbedtls'; then
    if [ "$SUDO" = none ]; then
        echo "fetch_mbedtls: apt knows no source of mbedtls; run as root or with sudo rights" >&2
        exit 1
    fi
    echo "fetch_mbedtls: adding deb-src entries for Debian's sources"
    tmp_src=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        case "$f" in */quillon-src.sources) continue ;; esac
        sed -n -e 's/^Types:.*/Types: deb-src/' -e '/^[A-Za-z-]*:/p' -e '/^$/p' "$f" >> "$tmp_src"
        echo >> "$tmp_src"
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$tmp_src.list"
    fi
    [ -s "$tmp_src" ] && $SUDO cp "$tmp_src" /etc/apt/sources.list.d/quillon-src.sources
    [ -s "$tmp_src.list" ] && $SUDO cp "$tmp_src.list" /etc/apt/sources.list.d/quillon-src.list
    rm -f "$tmp_src" "$tmp_src.list"
    $SUDO chmod 644 /etc/apt/sources.list.d/quillon-src.* 2>/dev/null || true
    $SUDO apt-get update -q || true
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt's download user reads and writes here
(cd "$work" && apt-get source -q mbedtls)
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'mbedtls-*' | head -n 1)
[ -f "$src/include/mbedtls/version.h" ] || { echo "fetch_mbedtls: no source unpacked" >&2; exit 1; }
mkdir -p "$(dirname "$dest")"
rm -rf "$dest.new"
mv "$src" "$dest.new"
rm -rf "$dest"
mv "$dest.new" "$dest"
echo "fetch_mbedtls: $(basename "$src") in $dest"
