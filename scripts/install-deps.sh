#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing;
# with arguments, installs those packages instead (when missing).
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libcurl4-openssl-dev zlib1g-dev
  libx11-dev libxrandr-dev libxext-dev libxtst-dev libjpeg62-turbo-dev
  xvfb xauth xdotool x11-utils x11-apps strace
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  python3 curl openssl ca-certificates unzip
  nodejs chromium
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

# Debian's npm, unless the installed nodejs brings its own.
if [ "$#" -eq 0 ] && ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests' driver, pinned by tests/web/package-lock.json. It drives
# Debian's chromium: never let it fetch a browser of its own.
if [ "$#" -eq 0 ]; then
  web_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
  pinned=$(cd "$web_tests" && node -p "require('./package.json').devDependencies['playwright-core']")
  installed=$(cd "$web_tests" && node -p "require('./node_modules/playwright-core/package.json').version" 2>/dev/null || true)
  if [ "$pinned" != "$installed" ]; then
    (cd "$web_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
  fi
fi
