#!/usr/bin/env bash
# Installs what is missing, builds build/ and runs every test headless.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
tolvanis_install_deps
tolvanis_build "$root"
export QT_QPA_PLATFORM=offscreen
cd "$root/build"
ctest --output-on-failure --no-tests=error --parallel "$(nproc)" "$@"
