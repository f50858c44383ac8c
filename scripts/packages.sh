#!/usr/bin/env bash
# Installs every Debian 12 package the client needs to build, run and test.
# Usage: scripts/packages.sh [build|test]
set -euo pipefail

BUILD_PACKAGES=(
  build-essential dpkg-dev cmake pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-declarative-private-dev
  qt6-websockets-dev qt6-httpserver-dev qt6-webengine-dev qt6-webchannel-dev
  qt6-5compat-dev libqt6sql6-sqlite qt6-qpa-plugins qtkeychain-qt6-dev
  libnss3-dev openssl libssl-dev libp11-dev libp11-kit-dev libpcsclite-dev libfontconfig-dev
  fonts-quicksand fonts-font-awesome python3-fonttools libqt6webenginecore6 libsqlite3-0
)
RUNTIME_PACKAGES=(
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtquick-dialogs qml6-module-qt-labs-platform
  qml6-module-qt-labs-folderlistmodel qt6-gtk-platformtheme
  qml6-module-qtwebengine qml6-module-qtwebchannel
  qml6-module-qt5compat-graphicaleffects
  libsecret-1-0 pcscd gnome-keyring dbus libnss3-tools xdg-utils qt6-translations-l10n
)
TEST_PACKAGES=(
  qml6-module-qttest softhsm2 opensc vsmartcard-vpcd libsecret-tools
  xvfb xauth x11-utils python3 iproute2 openbox trayer xdotool wmctrl imagemagick
  clang-14 libclang-rt-14-dev clang-format clang-tidy librsvg2-bin
)

mode=${1:-test}
packages=("${BUILD_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}")
[ "$mode" = test ] && packages+=("${TEST_PACKAGES[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
