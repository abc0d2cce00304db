#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the build and the tests need (only when missing), then
# configures and builds into build/ (or the folder given as $OXA_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6serialport6
  libgtest-dev libgmock-dev
  libmodbus-dev  # the Modbus device of the tests; the program does not use it
  lrzsz  # the XMODEM/YMODEM peers (sx, sb, rx, rb) of the transfer tests and benchmark
  socat xvfb xauth fonts-dejavu-core
  ser2net  # the network serial server of the serial tests and the receive benchmark
  # the accessibility bus of the views' screen-reader tests, and pyatspi, which reads it as Orca does
  at-spi2-core dbus-x11 python3-pyatspi
  # installing and packaging: the checkers of the tests, and what CPack uses
  desktop-file-utils appstream dpkg-dev file lintian
  clang-format clang-tidy  # the layout and code checks of scripts/test.sh
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

build_dir=${OXA_BUILD_DIR:-build}
build_type=${OXA_BUILD_TYPE:-Release}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" ${OXA_CMAKE_ARGS:-}
cmake --build "$build_dir" --parallel "$(nproc)"
