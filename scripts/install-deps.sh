#!/usr/bin/env bash
# Installs every Debian 12 package the build and the tests need. Quick when all is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang-16 clang-format libclang-rt-16-dev libc++-16-dev libc++abi-16-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev nlohmann-json3-dev
  libxcb1-dev libpng-dev libbrotli-dev brotli libayatana-appindicator3-dev libicu-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  xvfb xauth xdotool xclip imagemagick dbus-daemon dbus-x11 openbox dunst
  openssl ca-certificates python3 findutils
  pipewire pipewire-bin wireplumber pulseaudio pulseaudio-utils mpv mpv-mpris
  libglib2.0-bin dconf-service dconf-gsettings-backend gsettings-desktop-schemas
  xdg-desktop-portal xdg-desktop-portal-gtk
  cups printer-driver-cups-pdf libreoffice-writer
  scrot maim
  libwayland-dev libwayland-bin wayland-protocols sway wl-clipboard weston
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
