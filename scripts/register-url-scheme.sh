#!/usr/bin/env bash
# Registers the given executable as the handler of ozm:// links for this user.
set -euo pipefail
exe=${1:?executable path}
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
cat > "$apps/valmorinde.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Valmorinde
Exec="$exe" %u
Terminal=false
NoDisplay=false
MimeType=x-scheme-handler/ozm;
Categories=Office;Security;
DESKTOP
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default valmorinde.desktop x-scheme-handler/ozm || true
fi
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$apps" || true
