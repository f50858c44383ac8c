#!/usr/bin/env bash
# Registers the given executable as the handler of ozm:// links for this user,
# with its icon in the user's icon theme. An installed Valmorinde brings its
# own desktop entry (share/applications beside its bin folder): that entry is
# the one registered.
set -euo pipefail
exe=${1:?executable path}
exe="$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data/applications"
installed="$(dirname "$(dirname "$exe")")/share/applications/valmorinde.desktop"
mkdir -p "$apps"
if [ -f "$installed" ]; then
  # Found where the desktop looks already, or copied to the user's entries.
  case ":${XDG_DATA_DIRS:-/usr/local/share:/usr/share}:" in
    *":$(dirname "$(dirname "$installed")"):"*) ;;
    *) cp "$installed" "$apps/valmorinde.desktop" ;;
  esac
else
  icons="$(cd "$(dirname "$0")/../src/images/icon" && pwd)"
  for png in "$icons"/valmorinde-*.png; do
    size=${png##*-}; size=${size%.png}
    mkdir -p "$data/icons/hicolor/${size}x${size}/apps"
    cp "$png" "$data/icons/hicolor/${size}x${size}/apps/valmorinde.png"
  done
  mkdir -p "$data/icons/hicolor/scalable/apps"
  cp "$icons/valmorinde.svg" "$data/icons/hicolor/scalable/apps/valmorinde.svg"
  # The entry `cmake --install` writes, naming this executable.
  sed "s|@SIGNER_BINDIR@/Valmorinde|$exe|" \
    "$(dirname "$0")/../src/desktop/valmorinde.desktop.in" > "$apps/valmorinde.desktop"
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default valmorinde.desktop x-scheme-handler/ozm || true
fi
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$apps" || true
