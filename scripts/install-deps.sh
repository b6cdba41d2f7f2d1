#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing;
# with arguments, installs those packages instead (when missing).
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libcurl4-openssl-dev zlib1g-dev
  libx11-dev libxrandr-dev libxext-dev libxtst-dev libjpeg62-turbo-dev
  xvfb xauth xdotool x11-utils x11-apps
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  python3 curl openssl ca-certificates
)
if [ "$#" -gt 0 ]; then
  packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
