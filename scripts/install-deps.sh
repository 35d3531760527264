#!/usr/bin/env bash
# Installs the Debian packages that stempeluhr needs to build, test and run
# locally, and only those that are missing: with everything present it only
# asks dpkg and ends. Runs as root (or through sudo) on Debian 12.
#
# The packages' own services (MariaDB, lighttpd, Apache, nginx, fcgiwrap) are
# kept from starting while they are installed: the project's scripts start
# private instances of their own and never use the system-wide ones.
set -euo pipefail

packages=(
  build-essential cmake libgtest-dev googletest
  libmariadb-dev mariadb-server mariadb-client
  nettle-dev libcurl4-openssl-dev
  lighttpd apache2 nginx fcgiwrap
  python3-aiosmtpd chromium fonts-dejavu-core hyperfine curl
  libfcgi-dev libfcgi-bin spawn-fcgi
  clang-16 libclang-rt-16-dev
  galera-4 rsync haproxy
  wrk php-fpm php-mysql
  exim4-daemon-light openssl tzdata
)
# Debian's npm conflicts with a Node.js installed from elsewhere, so Node.js
# and npm are only added when they are missing.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

# One dpkg query for all of them; a package dpkg never heard of is missing.
declare -A installed=()
while read -r package status; do
  [[ $status == installed ]] && installed[$package]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
  [[ -n ${installed[$package]:-} ]] || missing+=("$package")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Run this script as root to install: ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi

# invoke-rc.d asks policy-rc.d whether a package may start its service;
# 101 means "no". Only our own file is removed afterwards.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [[ ! -e $policy ]]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
  "${sudo[@]}" chmod 755 "$policy"
  own_policy=1
fi
remove_policy() {
  if ((own_policy)); then "${sudo[@]}" rm -f "$policy"; fi
}
trap remove_policy EXIT

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
