#!/usr/bin/env bash
# Installs what is missing, builds build/ and runs every test headless.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
tolvanis_install_deps
tolvanis_build "$root"
export QT_QPA_PLATFORM=offscreen
# Cases that need the official e-invoice material note here when they skip for its absence.
export TL_REFERENCE_SKIP_LOG="$root/build/reference-skips.txt"
rm -f "$TL_REFERENCE_SKIP_LOG"
cd "$root/build"
status=0
ctest --output-on-failure --no-tests=error --parallel "$(nproc)" "$@" || status=$?
skipped=0
[ -f "$TL_REFERENCE_SKIP_LOG" ] && skipped=$(wc -l <"$TL_REFERENCE_SKIP_LOG")
echo "Ohne amtliches E-Rechnungs-Referenzmaterial übersprungen: $skipped Testfälle (TL_REFERENCE_DIR, Liste: $TL_REFERENCE_SKIP_LOG)"
exit "$status"
