#!/usr/bin/env bash
# The layer check must catch an upward include: plant one in a copy of the tree and expect it named.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "SKIP: $root is no git checkout; the check needs git archive"
    exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The working tree as it stands (with uncommitted changes), never the checkout itself.
stash="$(git -C "$root" stash create 2>/dev/null || true)"
git -C "$root" archive "${stash:-HEAD}" | tar -x -C "$work"

bash "$work/scripts/check-layers.sh" "$work" >"$work/clean.out" || {
    cat "$work/clean.out"
    echo "FAIL: the unchanged tree is refused"
    exit 1
}
printf '#include "forms/template_format.h"\n' >>"$work/core/value_helpers.cpp"
if bash "$work/scripts/check-layers.sh" "$work" >"$work/planted.out" 2>&1; then
    echo "FAIL: the planted upward include passed"
    exit 1
fi
grep -q 'core/value_helpers.cpp:.*"forms/template_format.h"' "$work/planted.out" || {
    cat "$work/planted.out"
    echo "FAIL: the report does not name file and include"
    exit 1
}
printf '#include <QPushButton>\n' >>"$work/sales/invoice_records.cpp"
sed -i '$d' "$work/core/value_helpers.cpp"
if bash "$work/scripts/check-layers.sh" "$work" >"$work/widget.out" 2>&1; then
    echo "FAIL: a QtWidgets header in logic passed"
    exit 1
fi
grep -q 'sales/invoice_records.cpp:.*QPushButton' "$work/widget.out"
echo "PASS"
