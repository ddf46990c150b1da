#!/usr/bin/env bash
# Installs what the browser tests and the web figures of bench/run need:
# Debian's chromium, firefox-esr and WebKitGTK (its WebDriver server and
# MiniBrowser; GStreamer comes with it for the page's sound), Xvfb (Firefox and
# WebKitGTK draw WebGL only with a display; Mesa draws it), Node.js with npm
# (Debian's, unless the machine already has a node and npm of its own), and
# playwright-core (chromium) and puppeteer-core (Firefox over WebDriver BiDi)
# from the versions fixed in tests/web/package-lock.json. No browser is
# downloaded: the tests drive the system's. Idempotent and quiet when
# everything is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(chromium firefox-esr webkit2gtk-driver xvfb xauth libgl1-mesa-dri)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup-web-test: installing ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock changed since the last install (it removes and
# rewrites node_modules every time otherwise).
stamp=tests/web/node_modules/.vantor-lock
if ! cmp -s tests/web/package-lock.json "$stamp" 2>/dev/null; then
  echo "setup-web-test: installing playwright-core and puppeteer-core with npm"
  # Node trusts only its own certificate list; a machine whose network
  # passes through a local authority has that in the system's list instead.
  if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
  fi
  (cd tests/web && npm ci --no-audit --no-fund --ignore-scripts)
  cp tests/web/package-lock.json "$stamp"
fi
