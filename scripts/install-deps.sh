#!/usr/bin/env bash
# Installs the Debian packages the build needs; asks apt only when something is missing.
set -euo pipefail
packages=(cmake ninja-build pkg-config g++ clang libclang-rt-14-dev
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev libminizip-dev zlib1g-dev
  libcurl4-openssl-dev libsodium-dev libsqlite3-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev curl sqlite3 xvfb xauth
  fonts-dejavu-core ccache locales
  postgresql libpq-dev
  libssl-dev openssl # the lobby's TLS, and the local lobby's certificate
  unzip # unzip: only the track extraction benchmark compares against it
  wine64 wine g++-mingw-w64-x86-64-posix # games under Wine, and the stand-in built for Windows
  libnatpmp-dev libminiupnpc-dev # the host's ports on his router
  iproute2 nftables miniupnpd-nftables) # the router in network namespaces of the NAT test
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
