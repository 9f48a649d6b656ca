#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Only missing packages are installed;
# with everything present it prints nothing and changes nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git curl unzip
  clang libclang-rt-14-dev clang-tidy clang-format
  liblua5.4-dev lua5.4 lua-check
  libprotobuf-dev protobuf-compiler
  libssl-dev openssl
  libcurl4-openssl-dev
  libzip-dev
  rapidjson-dev
  libpugixml-dev
  libcpp-httplib-dev
  libfmt-dev
  libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nginx-light
  chromium
  iproute2 nftables vde2 time
  tmux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# nginx is only run by tests, on ports of their own: keep the package from starting a system service.
guard=""
if [ ! -e /usr/sbin/policy-rc.d ]; then
  guard=/usr/sbin/policy-rc.d
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$guard" >/dev/null
  $sudo chmod +x "$guard"
  trap '$sudo rm -f "$guard"' EXIT
fi
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
