#!/usr/bin/env bash
# Builds the Debian package stempeluhr_<version>_<arch>.deb from this
# repository with Debian's own tools (debian/, dh with CMake,
# dpkg-buildpackage -b), then checks it with lintian, which must report no
# error. Installs the build dependencies first (as root, or through sudo).
#
#   scripts/build-deb.sh [OUTPUT-DIR]     default build-deb/
#
# The package is built from a copy of the tracked and untracked, not
# ignored files (not from the build trees), with the programs only: no
# tests (DEB_BUILD_OPTIONS=nocheck), two compile jobs (the CI machine has
# two cores; STEMPELUHR_DEB_JOBS changes it). Prints the path of the .deb
# as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
out=$(realpath -m "${1:-build-deb}")
jobs=${STEMPELUHR_DEB_JOBS:-2}

# Debian's packaging tools and debian/control's Build-Depends.
packages=(
  build-essential dpkg-dev debhelper lintian
  cmake libcurl4-openssl-dev libfcgi-dev libmariadb-dev libsodium-dev nettle-dev
)
declare -A installed=()
while read -r package status; do
  [[ $status == installed ]] && installed[$package]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
  [[ -n ${installed[$package]:-} ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
stage=$out/stage
rm -rf "$stage"
mkdir -p "$stage/stempeluhr-$version"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && tar --null -T - -cf -) | tar -xf - -C "$stage/stempeluhr-$version"
else
  tar -C "$source_dir" --exclude='./build*' --exclude='./node_modules' --exclude='./.git' -cf - . |
    tar -xf - -C "$stage/stempeluhr-$version"
fi

(
  cd "$stage/stempeluhr-$version"
  dpkg-checkbuilddeps
  DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -b -us -uc
)
rm -f "$out"/stempeluhr_*.deb
deb=$(ls "$stage"/stempeluhr_"$version"_*.deb)
mv "$deb" "$out/"
deb=$out/$(basename "$deb")
# Errors fail the build; warnings and notes are printed for the reader.
lintian --fail-on error --tag-display-limit 0 "$deb"
rm -rf "$stage"
echo "$deb"
