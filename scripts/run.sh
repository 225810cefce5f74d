#!/usr/bin/env bash
# Installs what is missing, builds build/ and starts Tolvanis.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
tolvanis_install_deps
tolvanis_build "$root"
exec "$root/build/bin/tolvanis" "$@"
