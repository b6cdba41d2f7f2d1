#!/usr/bin/env bash
# Installs the Debian packages that are missing:
#   install-deps.sh          what building and running the display program and screenfeed need;
#   install-deps.sh --tests  that and the test tool chain, then the browser tests' driver;
#   install-deps.sh PKG...   the packages named.
set -euo pipefail

program_packages=(
  cmake g++ make pkg-config
  libsdl2-dev libcurl4-openssl-dev zlib1g-dev
  libx11-dev libxrandr-dev libxext-dev libxtst-dev libjpeg62-turbo-dev
  xvfb xauth x11-utils ca-certificates
)
test_packages=(
  xdotool x11-apps strace libxdamage-dev
  libgl1 libglx-mesa0 libgl1-mesa-dri libegl1 libegl-mesa0 libgles2
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  python3 curl openssl unzip
  nodejs chromium
)

tests=0
case "${1:-}" in
  --tests)
    tests=1
    packages=("${program_packages[@]}" "${test_packages[@]}")
    ;;
  "") packages=("${program_packages[@]}") ;;
  *) packages=("$@") ;;
esac

# One dpkg-query for all: asked one by one it takes half a minute on a busy machine.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if ! grep -qx "$p installed" <<<"$installed"; then
    missing+=("$p")
  fi
done

# Debian's npm, unless the installed nodejs brings its own.
if [ "$tests" -eq 1 ] && ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The browser tests' driver, pinned by tests/web/package-lock.json. It drives
# Debian's chromium: never let it fetch a browser of its own.
if [ "$tests" -eq 1 ]; then
  web_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
  pinned=$(cd "$web_tests" && node -p "require('./package.json').devDependencies['playwright-core']")
  installed=$(cd "$web_tests" && node -p "require('./node_modules/playwright-core/package.json').version" 2>/dev/null || true)
  if [ "$pinned" != "$installed" ]; then
    echo "Installing playwright-core $pinned into tests/web/node_modules (npm ci)"
    (cd "$web_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=http)
  fi
fi
