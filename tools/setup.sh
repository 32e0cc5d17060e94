#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the programs need.
# Idempotent: quiet and quick when everything is present; runs apt-get update once
# before installing anything that is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev qt6-svg-dev
  qt6-tools-dev qt6-tools-dev-tools libqt6opengl6-dev qt6-translations-l10n
  zlib1g-dev libxml2-dev
  libgtest-dev libgmock-dev
  binutils-z80 z80dasm libz80ex-dev
  clang libclang-rt-14-dev lld
  xauth xvfb tzdata
  openbox libxtst6 libxdamage1
  poppler-utils valgrind
  python3
)

# One dpkg-query for the whole list keeps a run with nothing missing well under a second.
# Names must be real packages (not virtual ones such as libqt6svg6-dev), or every run
# would find them missing and update the package lists again.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  if ! grep -qx -- "$p" <<<"$installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
