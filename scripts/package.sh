#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package: an optimised build for the prefix /usr in
# build-package/ (set-up as scripts/setup.sh does it), then CPack. The
# package lands in build-package/, named oxaport_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."

export OXA_BUILD_DIR=build-package
export OXA_BUILD_TYPE=Release
export OXA_CMAKE_ARGS="-DCMAKE_INSTALL_PREFIX=/usr -DOXA_BUILD_TESTS=OFF -DOXA_BUILD_BENCH=OFF"
scripts/setup.sh

cd build-package
# Files and folders in the package get the usual modes.
umask 022
cpack -G DEB
ls -1 "$PWD"/oxaport_*.deb
