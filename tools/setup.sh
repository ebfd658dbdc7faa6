#!/bin/sh
# Installs the Debian packages the build and the tests need, only those that are missing.
# Runs apt-get directly as root, through sudo otherwise.
set -e

PACKAGES="cmake make g++ g++-multilib python3 googletest libgtest-dev gcc-arm-none-eabi
libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib qemu-system-arm dosfstools mtools
clang libclang-rt-14-dev tmux dpkg-dev zlib1g-dev python3-msgpack sigrok-cli
python3-serial libfuse3-dev fuse3 fusefat pkg-config openssl ca-certificates curl
python3-websocket chromium chromium-driver python3-selenium python3-pil
lua5.4 valgrind libjpeg-turbo-progs giflib-tools"

# The emulated-board harness's npm packages (the RP2040 chip emulator, a UF2 decoder), from the
# lock file, once node is there.
install_harness() {
    harness="$(dirname "$0")/rp2040"
    if [ ! -d "$harness/node_modules/rp2040js" ] || [ ! -d "$harness/node_modules/uf2" ]; then
        echo "setup: installing the emulated board's npm packages"
        (cd "$harness" && npm ci --no-audit --no-fund --silent)
    fi
}

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# node and npm may come from elsewhere than Debian; Debian's are installed only when there are none.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -z "$missing" ]; then
    install_harness
    exit 0
fi

echo "setup: installing$missing"
if [ "$(id -u)" = 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
else
    echo "setup: these Debian packages are missing:$missing" >&2
    echo "setup: run this script as root or with sudo rights to install them" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q || true
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
install_harness
