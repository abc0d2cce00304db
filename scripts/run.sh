#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program (optimised, in build/ or $OXA_BUILD_DIR) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
program=${OXA_BUILD_DIR:-build}/app/oxaport
if [[ ! -x $program ]]; then
  echo "The build made no $program; see the build output above." >&2
  exit 1
fi
exec "$program" "$@"
