#!/usr/bin/env bash
# Checks that includes run downwards: the floors and their order are stated here, once.
#
#   scripts/check-layers.sh [TREE]     TREE defaults to the checkout this script lies in
#
# Bottom to top, the logic folders. Logic includes its own folder and folders below it, never a
# ui/ folder and never a QtWidgets header. Above all logic: every <folder>/ui/, which may include
# any logic and each other; then app/, tools/, bench/ and tests/, which may include anything.
# Prints every include that runs against the order as "file:line: include (why)" and exits 1.
#
# CI runs this before anything is installed, so it needs nothing but bash, coreutils, find, grep,
# sed and awk (mawk will do); the widget headers come from widget-headers.txt beside it.
# Each rule is a function rule_* that prints its findings; a new rule is one more function in RULES.
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "$0")" && pwd)"
tree="$(cd "${1:-$here/..}" && pwd)"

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

WIDGET_HEADERS="$here/widget-headers.txt"

# Files of the window floors that may run SQL: the bootstrap owns the base tables and migrations.
SQL_ALLOWED=(app/database_setup.h app/database_setup.cpp)

RULES=(rule_widget_includes rule_window_classes rule_layer_order rule_window_sql rule_logic_questions)

# Every .cpp and .h of the logic floors (ui/ and test helpers left out), relative to the tree,
# floor by floor in LOGIC_ORDER.
LOGIC_FILES=()
collect_logic_files() {
    local top file
    for top in "${LOGIC_ORDER[@]}"; do
        [ -d "$top" ] || continue
        while IFS= read -r file; do
            LOGIC_FILES+=("$file")
        done < <(find "$top" \( -path "$top/ui" -o -path "$top/helpers" \) -prune \
            -o ! -type d \( -name '*.cpp' -o -name '*.h' \) -print | sort)
    done
}

# Every .cpp and .h of the window floors: each <folder>/ui/ and app/ (but for SQL_ALLOWED).
WINDOW_FILES=()
collect_window_files() {
    local file
    while IFS= read -r file; do
        [[ " ${SQL_ALLOWED[*]} " == *" $file "* ]] || WINDOW_FILES+=("$file")
    done < <(find . -path ./build -prune -o -path './build-*' -prune -o ! -type d \
        \( -path './*/ui/*' -o -path './app/*' \) \( -name '*.cpp' -o -name '*.h' \) -print |
        sed 's|^\./||' | sort)
}

# One line per #include of the logic files: file TAB line TAB < or " TAB header.
logic_includes() {
    [ ${#LOGIC_FILES[@]} -gt 0 ] || return 0
    awk '
        match($0, /^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]/) {
            text = substr($0, RSTART, RLENGTH)
            sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", text)
            printf "%s\t%d\t%s\t%s\n", FILENAME, FNR, substr(text, 1, 1), substr(text, 2, length(text) - 2)
        }' "${LOGIC_FILES[@]}"
}

# Logic never includes a widget header, by either spelling or through a module include.
rule_widget_includes() {
    logic_includes | awk -F'\t' -v allowed=" ${WIDGET_ALLOWED[*]} " '
        FNR == NR {
            sub(/[[:space:]]+$/, "")
            if ($0 == "" || $0 ~ /^#/) next
            if ($0 ~ /\/$/) folder[$0] = 1
            else widget[$0] = 1
            next
        }
        $3 != "<" || index(allowed, " " $1 " ") { next }
        {
            header = $4
            base = header
            sub(/.*\//, "", base)
            refused = (header in widget) || (base in widget)
            for (f in folder)
                if (index(header, f) == 1) refused = 1
            if (refused) printf "%s:%s: <%s> (QtWidgets in Logik)\n", $1, $2, header
        }' "$WIDGET_HEADERS" -
}

# A logic header must not name a window class: it would tie the logic to a page again.
rule_window_classes() {
    local headers=() file
    for file in "${LOGIC_FILES[@]}"; do
        [[ $file == *.h ]] && headers+=("$file")
    done
    [ ${#headers[@]} -gt 0 ] || return 0
    awk -v allowed=" ${WIDGET_ALLOWED[*]} " '
        index(allowed, " " FILENAME " ") { nextfile }
        match($0, /^[[:space:]]*class[[:space:]]+[A-Za-z0-9_]*(Page|Dialog|Widget|Window|Browser|Manager|Editor|Menu|View|Box|Edit|Label|Button)[[:space:]]*;/) {
            name = substr($0, RSTART, RLENGTH)
            sub(/^[[:space:]]*class[[:space:]]+/, "", name)
            sub(/[[:space:]]*;$/, "", name)
            if (name != "QWidget") printf "%s:%d: class %s; (Fensterklasse in Logik-Header)\n", FILENAME, FNR, name
        }' "${headers[@]}"
}

# Logic includes no ui/ folder, nothing above the logic floors, no higher floor than its own
# (but for EXCEPTIONS), and no two logic folders include each other.
rule_layer_order() {
    logic_includes | awk -F'\t' -v order="${LOGIC_ORDER[*]}" -v exceptions="$(printf '%s;' "${EXCEPTIONS[@]}")" '
        BEGIN {
            floors = split(order, name, " ")
            for (i = 1; i <= floors; i++) rank[name[i]] = i
            n = split(exceptions, pairs, ";")
            for (i = 1; i <= n; i++) if (pairs[i] != "") allowed[pairs[i]] = 1
        }
        $3 != "\"" { next }
        {
            where = $1 ":" $2
            header = $4
            parts = split(header, part, "/")
            if (parts < 2) next
            top = $1
            sub(/\/.*/, "", top)
            target = part[1]
            if (parts > 2 && part[2] == "ui") {
                printf "%s: \"%s\" (Logik bindet ui/ ein)\n", where, header
                next
            }
            if (!(target in rank)) {
                printf "%s: \"%s\" (Logik bindet %s/ ein)\n", where, header, target
                next
            }
            if (target == top || ((top " " header) in allowed)) next
            if (!((top, target) in edge)) {
                edge[top, target] = where
                targets[top] = targets[top] " " target
            }
            if (rank[target] > rank[top])
                printf "%s: \"%s\" (aufwärts: %s liegt unter %s)\n", where, header, top, target
        }
        END {
            for (i = 1; i <= floors; i++)
                if (state[name[i]] == "") visit(name[i], name[i])
        }
        # Depth first through the include edges; an edge back into the path closes a cycle.
        function visit(node, path,    next_nodes, count, i, j, t, nxt, steps, cycle) {
            state[node] = 1
            count = split(targets[node], next_nodes, " ")
            for (i = 2; i <= count; i++)
                for (j = i; j > 1 && next_nodes[j - 1] > next_nodes[j]; j--) {
                    t = next_nodes[j]; next_nodes[j] = next_nodes[j - 1]; next_nodes[j - 1] = t
                }
            for (i = 1; i <= count; i++) {
                nxt = next_nodes[i]
                if (state[nxt] == 1) {
                    steps = split(path, step, " ")
                    cycle = ""
                    for (j = 1; j <= steps; j++)
                        if (cycle != "" || step[j] == nxt) cycle = cycle step[j] " -> "
                    printf "Zyklus: %s%s (%s)\n", cycle, nxt, edge[node, nxt]
                } else if (state[nxt] == "") {
                    visit(nxt, path " " nxt)
                }
            }
            state[node] = 2
        }'
}

# Windows show what logic returns: no SQL classes, no SQL module include and no string literal
# that opens a statement in a window file. exec( is not looked for: menus and drags have one.
rule_window_sql() {
    [ ${#WINDOW_FILES[@]} -gt 0 ] || return 0
    awk '
        /^[[:space:]]*\/\// { next }
        match($0, /^[[:space:]]*#[[:space:]]*include[[:space:]]*<(QtSql|QtSql\/[^>]*|QSqlQuery|QSqlQueryModel|QSqlTableModel|qsqlquery\.h|qsqlquerymodel\.h|qsqltablemodel\.h)>/) {
            text = substr($0, RSTART, RLENGTH)
            sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", text)
            printf "%s:%d: %s (SQL im Fenster)\n", FILENAME, FNR, text
            next
        }
        match($0, /(^|[^A-Za-z0-9_])(QSqlQuery|QSqlQueryModel|QSqlTableModel)([^A-Za-z0-9_]|$)/) {
            name = substr($0, RSTART, RLENGTH)
            gsub(/[^A-Za-z]/, "", name)
            printf "%s:%d: %s (SQL im Fenster)\n", FILENAME, FNR, name
            next
        }
        match($0, /"[[:space:]]*(SELECT|INSERT|UPDATE|DELETE|PRAGMA|WITH|CREATE)([^A-Za-z0-9_]|$)/) {
            word = substr($0, RSTART, RLENGTH)
            gsub(/[^A-Z]/, "", word)
            printf "%s:%d: \"%s …\" (SQL im Fenster)\n", FILENAME, FNR, word
        }' "${WINDOW_FILES[@]}"
}

# Logic asks nothing: questions, choices, inputs and file dialogs of the prompt seam belong to the
# window floors. Logic returns what it needs to know; reports (warning, information) may stay.
rule_logic_questions() {
    [ ${#LOGIC_FILES[@]} -gt 0 ] || return 0
    awk '
        FILENAME ~ /^core\/prompt[^\/]*$/ { nextfile }
        /^[[:space:]]*\/\// { next }
        match($0, /TlPrompt::(question|choice|getText|getMultiLineText|getItem|getInt|getDouble|openFileNames|openFileName|saveFileName|existingDirectory|execDialog)[[:space:]]*\(/) {
            call = substr($0, RSTART, RLENGTH)
            sub(/[[:space:]]*\($/, "", call)
            printf "%s:%d: %s (Frage in Logik)\n", FILENAME, FNR, call
        }' "${LOGIC_FILES[@]}"
}

if [ ! -r "$WIDGET_HEADERS" ]; then
    echo "check-layers: Liste der Widget-Header fehlt: $WIDGET_HEADERS" >&2
    exit 2
fi
cd "$tree"
collect_logic_files
collect_window_files
findings=0
for rule in "${RULES[@]}"; do
    output="$("$rule")"
    [ -n "$output" ] || continue
    printf '%s\n' "$output"
    findings=$((findings + $(printf '%s\n' "$output" | wc -l)))
done
if [ "$findings" -gt 0 ]; then
    echo "check-layers: $findings Verstöße gegen die Schichtenordnung" >&2
    exit 1
fi
echo 'check-layers: Schichtenordnung eingehalten'
