#!/usr/bin/env bash
# Lists every C and C++ file of src/, tests/ and bench/ that clang-format would change.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- 'src/*.cpp' 'src/*.hpp' 'src/*.c' 'tests/*.cpp' 'tests/*.hpp' 'tests/*.c' 'bench/*.cpp' 'bench/*.hpp' |
  xargs -0 clang-format --dry-run --Werror
