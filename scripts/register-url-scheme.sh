#!/usr/bin/env bash
# Registers the given executable as the handler of ozm:// links for this user,
# with its icon in the user's icon theme.
set -euo pipefail
exe=${1:?executable path}
data="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data/applications"
icons="$(cd "$(dirname "$0")/../src/images/icon" && pwd)"
mkdir -p "$apps"
for png in "$icons"/valmorinde-*.png; do
  size=${png##*-}; size=${size%.png}
  mkdir -p "$data/icons/hicolor/${size}x${size}/apps"
  cp "$png" "$data/icons/hicolor/${size}x${size}/apps/valmorinde.png"
done
mkdir -p "$data/icons/hicolor/scalable/apps"
cp "$icons/valmorinde.svg" "$data/icons/hicolor/scalable/apps/valmorinde.svg"
cat > "$apps/valmorinde.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Valmorinde
Exec="$exe" %u
Icon=valmorinde
Terminal=false
NoDisplay=false
MimeType=x-scheme-handler/ozm;
Categories=Office;Security;
DESKTOP
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default valmorinde.desktop x-scheme-handler/ozm || true
fi
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$apps" || true
