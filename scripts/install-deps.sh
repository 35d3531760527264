#!/usr/bin/env bash
# Installs the Debian packages that stempeluhr needs, and only those that are
# missing: with everything present it only asks dpkg and ends. Runs as root
# (or through sudo) on Debian 12.
#
#   install-deps.sh [all]   everything: build, run, and the whole test suite
#                           (scripts/test.sh)
#   install-deps.sh run     only what building and running locally needs
#                           (scripts/run-local.sh)
#
# The packages' own services (MariaDB, lighttpd, Apache, nginx, fcgiwrap) are
# kept from starting while they are installed: the project's scripts start
# private instances of their own and never use the system-wide ones.
set -euo pipefail

profile=${1:-all}

# Build the three programs, run the private MariaDB, lighttpd and the mail
# process (file transport), know the firm's time zone, and print the month
# sheet to PDF (stempeluhr-admin sheet: chromium and a font).
run_packages=(
  build-essential cmake
  libmariadb-dev mariadb-server mariadb-client
  nettle-dev libsodium-dev libcurl4-openssl-dev libfcgi-dev
  lighttpd curl tzdata
  chromium fonts-dejavu-core
)
# The test suite on top: unit tests, the other web servers, the browser,
# the SMTP listener, fuzzing, gcc's sanitizer runtimes (the second test run of
# scripts/test.sh), the cluster, benchmarks (GNU time for a command's peak
# memory), the MTA test, LibreOffice Calc (the payroll export opened as a
# spreadsheet), poppler-utils (the printed month sheet's pages counted and
# turned into a picture), Debian's packaging tools (the package test;
# scripts/build-deb.sh installs them too).
test_packages=(
  libgtest-dev googletest
  apache2 nginx fcgiwrap
  python3-aiosmtpd hyperfine poppler-utils
  libfcgi-bin spawn-fcgi
  clang-16 libclang-rt-16-dev
  libasan8 libubsan1
  galera-4 rsync haproxy
  wrk php-fpm php-mysql time
  exim4-daemon-light openssl
  libreoffice-calc
  dpkg-dev debhelper lintian
)

case $profile in
  run) packages=("${run_packages[@]}") ;;
  all)
    packages=("${run_packages[@]}" "${test_packages[@]}")
    # Debian's npm conflicts with a Node.js installed from elsewhere, so
    # Node.js and npm are only added when they are missing.
    command -v node >/dev/null 2>&1 || packages+=(nodejs)
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  *)
    echo "usage: $0 [all|run]" >&2
    exit 2
    ;;
esac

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
