#!/usr/bin/env bash
# Runs the list benchmark once on a small generated database in a temporary home, so CI sees
# that seed-big and bench-lists still work. It asserts nothing about time.
set -euo pipefail
tlprobe="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime"
export QT_QPA_PLATFORM=offscreen
"$tlprobe" seed-big 300 60 300
out="$("$tlprobe" bench-lists 1)"
echo "$out"
for name in invoice-reload invoice-keystroke invoice-search-select partner-reload partner-select \
    item-reload item-select first-frame; do
    grep -Eq "^$name [0-9]+(\.[0-9]+)?$" <<<"$out" || { echo "fehlt: $name" >&2; exit 1; }
done
