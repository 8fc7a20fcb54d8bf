#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian 12 machine (as root) and fetches the
# three embedded fonts. Safe to run again: it only installs what is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(build-essential cmake pkg-config clang libclang-rt-14-dev googletest libgtest-dev
  libgmock-dev libbenchmark-dev nlohmann-json3-dev libsamplerate0-dev libkissfft-dev
  libcairo2-dev libfreetype-dev libx11-dev libsndfile1-dev xvfb xauth xdotool
  ca-certificates
  # The Windows x64 build: MinGW-w64 (POSIX threads), wine to run its tests, and what the
  # third-party libraries' own builds need (scripts/windows-deps.sh).
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 meson ninja-build dpkg-dev)
# The machine's own Node.js may already bring npm; Debian's npm would conflict with it.
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# package@version  sha256-of-tarball  file-in-package  name-we-embed
fonts=(
  "@expo-google-fonts/roboto@0.4.3 d5fabe7f5e706dc3c6b4e39687c5a45f1b25975dd689d8d850a97f41a00fa85f package/400Regular/Roboto_400Regular.ttf Roboto-Regular.ttf"
  "@expo-google-fonts/titillium-web@0.4.1 36c05e3070bc6b14437e68ff3c2525c6f45ed884d43471d3c940bede50fec7eb package/400Regular/TitilliumWeb_400Regular.ttf TitilliumWeb-Regular.ttf"
  "@expo-google-fonts/oxanium@0.4.2 cd98e4c2a7fb94d6603f672a8df56be24eb3c009fca3f2b899e56b702d777a4a package/500Medium/Oxanium_500Medium.ttf Oxanium-Medium.ttf"
)
fontdir="$root/resources/fonts"
mkdir -p "$fontdir"
for entry in "${fonts[@]}"; do
  read -r spec sum member name <<<"$entry"
  [ -s "$fontdir/$name" ] && continue
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent "$spec" >/dev/null)
  tgz="$(ls "$tmp"/*.tgz)"
  echo "$sum  $tgz" | sha256sum -c --quiet - || { echo "setup: checksum mismatch for $spec" >&2; exit 1; }
  tar -xzf "$tgz" -C "$tmp" "$member"
  mv "$tmp/$member" "$fontdir/$name"
  rm -rf "$tmp"
done
