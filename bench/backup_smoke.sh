#!/usr/bin/env bash
# Runs the backup commands end to end in a temporary home: a backup of a small data folder that
# sha256sum confirms, its check, the check of a copy with one tampered receipt, and the backup
# benchmark on a small size. It asserts nothing about time.
set -euo pipefail
tlprobe="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime"
export QT_QPA_PLATFORM=offscreen
database="$("$tlprobe" init-db | tail -n 1)"
data="$(dirname "$database")"
mkdir -p "$data/Eingangsbelege/2026" "$data/Vorlagen" "$data/Rechnungen"
head -c 200000 /dev/urandom >"$data/Eingangsbelege/2026/beleg.pdf"
echo '{"layout": 1}' >"$data/Vorlagen/Rechnung.json"
echo 'Rechnung' >"$data/Rechnungen/RE-1.pdf"

backup="$("$tlprobe" backup "$home/Sicherungen" | tail -n 1)"
[ -d "$backup" ] || { echo "keine Sicherung: $backup" >&2; exit 1; }
# The writer's layout: one member per line, "path" before "sha256".
for list in manifest.json Zusatzdateien/Dateiliste.json; do
    sed -n 's/^ *"path": "\(.*\)",$/\1/p; s/^ *"sha256": "\(.*\)",$/\1/p' "$backup/$list" |
        paste - - | awk -F'\t' '{print $2 "  " $1}'
done >"$home/sums"
[ "$(wc -l <"$home/sums")" -eq 6 ] || { cat "$home/sums" >&2; exit 1; }
(cd "$backup" && sha256sum -c --strict --quiet "$home/sums")
"$tlprobe" backup-check "$backup"

cp -a "$backup" "$home/Kopie"
printf 'X' | dd of="$home/Kopie/Eingangsbelege/2026/beleg.pdf" bs=1 seek=100 conv=notrunc status=none
if out="$("$tlprobe" backup-check "$home/Kopie")"; then
    echo "manipulierte Sicherung nicht erkannt" >&2
    exit 1
fi
grep -q "^Prüfsumme stimmt nicht überein: Eingangsbelege/2026/beleg.pdf$" <<<"$out"

out="$("$tlprobe" bench-backup 8)"
echo "$out"
for name in backup-ms hash-mb-per-s openssl-mb-per-s; do
    grep -Eq "^$name [0-9]+(\.[0-9]+)?$" <<<"$out" || { echo "fehlt: $name" >&2; exit 1; }
done
