#!/usr/bin/env bash
# Builds the program (optimised, in build/) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [[ ! -x build/app/oxaport ]]; then
  echo "The build made no build/app/oxaport; see the build output above." >&2
  exit 1
fi
exec build/app/oxaport "$@"
