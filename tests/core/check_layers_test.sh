#!/usr/bin/env bash
# The layer check must catch an upward include and a widget header in logic: plant them in a copy
# of the tree and expect them named. It must run on a machine without Qt and without python.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "SKIP: $root is no git checkout; the check needs git archive"
    exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir "$tree"
# The working tree as it stands (with uncommitted changes), never the checkout itself.
stash="$(git -C "$root" stash create 2>/dev/null || true)"
git -C "$root" archive "${stash:-HEAD}" | tar -x -C "$tree"
check="$tree/scripts/check-layers.sh"

fail() {
    [ -f "$work/out" ] && cat "$work/out"
    echo "FAIL: $*"
    exit 1
}

bash "$check" "$tree" >"$work/out" 2>&1 || fail "the unchanged tree is refused"

# Without Qt: the script names no Qt location or tool of its own, and runs with nothing on PATH
# but what a minimal Debian brings (its required packages) and, where a mount namespace is
# allowed, with /usr/include hidden.
if grep -nE '/usr/include|qmake|qtpaths|python|pkg-config' "$check" >"$work/out"; then
    fail "the layer check looks for an installed Qt or python"
fi
if command -v dpkg-query >/dev/null; then
    bin="$work/bin"
    mkdir "$bin"
    while read -r package priority essential; do
        [ "$priority" = required ] || [ "$essential" = yes ] || continue
        dpkg-query -L "$package" 2>/dev/null | grep -E '^(/usr)?/s?bin/[^/]+$' || true
    done < <(dpkg-query -W -f='${Package} ${Priority} ${Essential}\n') | while read -r tool; do
        if [ -e "$tool" ]; then ln -sf "$tool" "$bin/${tool##*/}"; fi
    done
    # awk is an alternative on Debian; the minimal one is mawk.
    awk_tool="$(command -v mawk || command -v awk)"
    ln -sf "$awk_tool" "$bin/awk"
    if [ -e "$bin/python3" ]; then fail "python3 counts as part of a minimal Debian here"; fi
    run=(env -i "PATH=$bin" bash "$check" "$tree")
    if unshare -rm sh -c 'mount -t tmpfs none /usr/include' 2>/dev/null; then
        run=(unshare -rm bash -c 'mount -t tmpfs none /usr/include && exec "$@"' hide "${run[@]}")
    else
        echo "NOTE: no mount namespace here; /usr/include stays visible"
    fi
    "${run[@]}" >"$work/out" 2>&1 || fail "the layer check needs more than a minimal Debian"
    grep -q 'Schichtenordnung eingehalten' "$work/out" || fail "no success line without Qt"
fi

# Planted includes: file, line, whether it must be refused. The widget check knows both spellings
# and the print dialogs; QPrinter prints without widgets, QtGui's own QAction stays allowed.
cases=(
    'core/value_helpers.cpp|#include "forms/template_format.h"|refused'
    'sales/invoice_records.cpp|#include <QPushButton>|refused'
    'sales/invoice_records.cpp|#include <qpushbutton.h>|refused'
    'sales/invoice_records.cpp|#include <QPrintDialog>|refused'
    'sales/invoice_records.cpp|#include <QtPrintSupport/qprintpreviewwidget.h>|refused'
    'output/pdf_print.h|#include <QtWidgets/qwidget.h>|refused'
    'sales/invoice_records.cpp|#include <QPrinter>|accepted'
    'sales/invoice_records.cpp|#include <QtGui/qaction.h>|accepted'
)
for entry in "${cases[@]}"; do
    IFS='|' read -r file line expect <<<"$entry"
    cp "$tree/$file" "$work/original"
    printf '%s\n' "$line" >>"$tree/$file"
    status=0
    bash "$check" "$tree" >"$work/out" 2>&1 || status=$?
    cp "$work/original" "$tree/$file"
    include="${line#\#include }"
    if [ "$expect" = refused ]; then
        [ "$status" -eq 1 ] || fail "$line in $file passed (exit $status)"
        if ! grep -F "$file:" "$work/out" | grep -qF "$include"; then
            fail "the report does not name $file and $include"
        fi
    else
        [ "$status" -eq 0 ] || fail "$line in $file was refused"
    fi
done

# Windows run no SQL and logic asks nothing: planted line, where, and the word the report names.
# A menu's exec( and a reporting box in logic stay allowed.
rule_cases=(
    'sales/ui/offer_editor.cpp|#include <QSqlQuery>|refused|QSqlQuery'
    'payments/ui/payment_overview_widget.cpp|static void planted(QSqlDatabase db) { QSqlQuery q(db); }|refused|QSqlQuery'
    'masterdata/ui/partner_page.cpp|static const char *planted = "SELECT id FROM items";|refused|SELECT'
    'app/main_window.cpp|static const auto planted = QStringLiteral("  PRAGMA foreign_keys");|refused|PRAGMA'
    'sales/ui/offer_editor.cpp|static void planted(QMenu *m) { m->exec(); }|accepted|'
    'sales/invoice_records.cpp|static void planted() { TlPrompt::question(nullptr, {}, {}); }|refused|TlPrompt::question'
    'output/offer_pdf.cpp|static void planted() { TlPrompt::saveFileName(nullptr, {}); }|refused|TlPrompt::saveFileName'
    'einvoice/export_check.cpp|static void planted() { TlPrompt::getText (nullptr, {}, {}); }|refused|TlPrompt::getText'
    'sales/invoice_records.cpp|static void planted() { TlPrompt::warning(nullptr, {}, {}); }|accepted|'
)
for entry in "${rule_cases[@]}"; do
    IFS='|' read -r file line expect needle <<<"$entry"
    cp "$tree/$file" "$work/original"
    printf '%s\n' "$line" >>"$tree/$file"
    status=0
    bash "$check" "$tree" >"$work/out" 2>&1 || status=$?
    cp "$work/original" "$tree/$file"
    if [ "$expect" = refused ]; then
        [ "$status" -eq 1 ] || fail "$line in $file passed (exit $status)"
        grep -F "$file:" "$work/out" | grep -qF "$needle" || fail "the report does not name $file and $needle"
    else
        [ "$status" -eq 0 ] || fail "$line in $file was refused"
    fi
done

# The committed list against an installed Qt: every header of the widget folders is in it, but
# for the few QtWidgets files that only forward to a QtGui class, and so is every print dialog.
headers=""
for dir in /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6 "$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)"; do
    if [ -n "$dir" ] && [ -d "$dir/QtWidgets" ]; then
        headers="$dir"
        break
    fi
done
if [ -n "$headers" ]; then
    : >"$work/out"
    for path in "$headers"/QtWidgets/* "$headers"/QtPdfWidgets/* "$headers"/QtPrintSupport/*; do
        [ -f "$path" ] || continue
        case "$path" in
            */QtPrintSupport/*[Dd]ialog* | */QtPrintSupport/*[Pp]review*) ;;
            */QtPrintSupport/*) continue ;;
        esac
        if grep -q '#include' "$path" && ! grep '#include' "$path" | grep -qv 'QtGui/'; then
            continue
        fi
        grep -qxF "${path##*/}" "$tree/scripts/widget-headers.txt" || echo "${path#"$headers"/}" >>"$work/out"
    done
    if [ -s "$work/out" ]; then fail "installed widget headers missing from scripts/widget-headers.txt"; fi
else
    echo "NOTE: no installed QtWidgets headers; the list is not compared"
fi
echo "PASS"
