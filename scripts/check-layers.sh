#!/usr/bin/env bash
# Checks that includes run downwards: the floors and their order are stated here, once.
#
#   scripts/check-layers.sh [TREE]     TREE defaults to the checkout this script lies in
#
# Bottom to top, the logic folders. Logic includes its own folder and folders below it, never a
# ui/ folder and never a QtWidgets header. Above all logic: every <folder>/ui/, which may include
# any logic and each other; then app/, tools/, bench/ and tests/, which may include anything.
# Prints every include that runs against the order as "file:line: include (why)" and exits 1.
set -euo pipefail
tree="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

LOGIC_ORDER=(core platform datanorm imports masterdata sales output einvoice incoming backup payments forms)

# Upward includes that the layout wants: a record belongs to a higher folder, but a lower one
# fills or reads it. "from-folder header": one line each, with why.
EXCEPTIONS=(
    # the issue transaction stores the checked XRechnung data, an einvoice record
    "sales einvoice/export_data.h"
    # the issue transaction creates the payment journal inside its own transaction
    "sales payments/payment_schema.h"
    # the template reminder renderer draws payments' reminder record
    "output payments/reminder_data.h"
)

# Files outside ui/ that may touch widgets: the prompt seam and the single-instance window hand-off.
WIDGET_ALLOWED=(core/prompt.h core/prompt.cpp core/prompt_busy.h core/prompt_busy.cpp platform/single_instance.h platform/single_instance.cpp)

qt_widgets_dir=""
for dir in /usr/include/x86_64-linux-gnu/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
    if [ -d "$dir" ]; then
        qt_widgets_dir="$dir"
        break
    fi
done
if [ -z "$qt_widgets_dir" ]; then
    qmake_headers="$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)"
    [ -n "$qmake_headers" ] && [ -d "$qmake_headers/QtWidgets" ] && qt_widgets_dir="$qmake_headers/QtWidgets"
fi
if [ -z "$qt_widgets_dir" ]; then
    echo "check-layers: QtWidgets-Header nicht gefunden (qt6-base-dev fehlt?)" >&2
    exit 2
fi

python3 - "$tree" "$qt_widgets_dir" "${LOGIC_ORDER[*]}" "$(printf '%s\n' "${EXCEPTIONS[@]}")" \
    "${WIDGET_ALLOWED[*]}" <<'PY'
import os, re, sys

tree, widgets_dir, order_text, exceptions_text, allowed_text = sys.argv[1:6]
order = order_text.split()
rank = {name: i for i, name in enumerate(order)}
exceptions = set()
for line in exceptions_text.splitlines():
    line = line.strip()
    if line:
        source, header = line.split()
        exceptions.add((source, header))
widget_allowed = set(allowed_text.split())
widget_headers = {n for n in os.listdir(widgets_dir) if not n.endswith('.h')}

include_re = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# A logic header must not name a window class: it would tie the logic to a page again.
forward_re = re.compile(r'^\s*class\s+(\w*(?:Page|Dialog|Widget|Window|Browser|Manager|Editor|Menu|View|Box|Edit|Label|Button))\s*;')

failures = []
edges = {}  # folder -> {folder: first "file:line"}

def floor_of(rel):
    parts = rel.split('/')
    if len(parts) < 2:
        return None, False
    top = parts[0]
    return top, len(parts) > 2 and parts[1] == 'ui'

for top in order:
    base = os.path.join(tree, top)
    if not os.path.isdir(base):
        continue
    for dirpath, dirnames, filenames in os.walk(base):
        rel_dir = os.path.relpath(dirpath, tree)
        if rel_dir.split(os.sep)[1:2] == ['ui'] or rel_dir.split(os.sep)[1:2] == ['helpers']:
            dirnames[:] = []
            continue
        for name in sorted(filenames):
            if not name.endswith(('.cpp', '.h')):
                continue
            rel = os.path.join(rel_dir, name).replace(os.sep, '/')
            with open(os.path.join(tree, rel), encoding='utf-8', errors='replace') as handle:
                lines = handle.read().splitlines()
            for number, text in enumerate(lines, 1):
                where = f'{rel}:{number}'
                if name.endswith('.h'):
                    fm = forward_re.match(text)
                    if fm and fm.group(1) != 'QWidget' and rel not in widget_allowed:
                        failures.append(f'{where}: class {fm.group(1)}; (Fensterklasse in Logik-Header)')
                m = include_re.match(text)
                if not m:
                    continue
                kind, header = m.groups()
                if kind == '<':
                    base_name = header.split('/')[-1]
                    if (header.startswith('QtWidgets') or base_name in widget_headers) and rel not in widget_allowed:
                        failures.append(f'{where}: <{header}> (QtWidgets in Logik)')
                    continue
                target, is_ui = floor_of(header)
                if target is None:
                    continue
                if is_ui:
                    failures.append(f'{where}: "{header}" (Logik bindet ui/ ein)')
                    continue
                if target not in rank:
                    failures.append(f'{where}: "{header}" (Logik bindet {target}/ ein)')
                    continue
                if target == top:
                    continue
                if (top, header) in exceptions:
                    continue
                edges.setdefault(top, {}).setdefault(target, where)
                if rank[target] > rank[top]:
                    failures.append(f'{where}: "{header}" (aufwärts: {top} liegt unter {target})')

# Cycles among logic folders, the listed exceptions included.
state = {}
def visit(node, path):
    state[node] = 1
    for nxt in sorted(edges.get(node, {})):
        if state.get(nxt) == 1:
            cycle = path[path.index(nxt):] + [nxt]
            failures.append('Zyklus: ' + ' -> '.join(cycle) + f' ({edges[node][nxt]})')
        elif state.get(nxt) is None:
            visit(nxt, path + [nxt])
    state[node] = 2
for node in order:
    if state.get(node) is None:
        visit(node, [node])

for line in failures:
    print(line)
if failures:
    print(f'check-layers: {len(failures)} Verstöße gegen die Schichtenordnung', file=sys.stderr)
    sys.exit(1)
print('check-layers: Schichtenordnung eingehalten')
PY
