#!/usr/bin/env bash
# Installs what building, running and testing Copravo needs on Debian 12.
# Packages already present are skipped; apt is not touched when nothing is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev
  libfuse3-dev fuse3
  gddrescue
  locales
  xdg-utils
  qt6-tools-dev
  lintian desktop-file-utils appstream bash-completion man-db bsdextrautils dpkg-dev file tmux
  shared-mime-info libglib2.0-bin
  clang libclang-rt-14-dev clang-format
  xvfb xauth xdotool imagemagick x11-utils
  fonts-wqy-microhei fonts-dejavu-core
  libqt6svg6
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The command-line tests run under a comma-decimal locale too.
need_locale=0
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  need_locale=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_locale -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    exec sudo "$0" "$@"
  fi
  echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi


if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
