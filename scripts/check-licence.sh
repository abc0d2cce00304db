#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails, naming each file, when a source file of the project lacks its
# licence line near the top (C/C++ sources, CMake files, shell scripts).
set -euo pipefail
cd "$(dirname "$0")/.."

tag='SPDX-License-Identifier: MIT'
missing=0
while IFS= read -r -d '' file; do
  if ! head -n 3 -- "$file" | grep -qF "$tag"; then
    echo "no licence line: $file" >&2
    missing=1
  fi
done < <(git ls-files -z -- '*.cpp' '*.h' '*.c' '*CMakeLists.txt' '*.cmake' '*.sh' '.ci/run')
if [ "$missing" -ne 0 ]; then
  echo "Each source file starts with a '$tag' comment (see LICENSE)." >&2
  exit 1
fi
