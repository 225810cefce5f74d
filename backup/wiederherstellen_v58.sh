#!/bin/sh
# Tolvanis: puts a backup folder back in place of the live data once the program has ended.
#
#   sh wiederherstellen_v58.sh -BackupPath ORDNER -DataPath DATENORDNER -WaitForPid PID [-Vennat]
#   sh wiederherstellen_v58.sh -Resume -DataPath DATENORDNER
#
# The program starts the first form detached and quits. Nothing of the live data is touched before the
# backup has been verified in full (format, path rules, regular files, sizes, SHA-256, a database of
# this program and of no newer schema step), the program's process is gone and a checked fallback copy
# of the current database and receipts exists. From before that copy until the swap is done the script
# holds the lock file beside the database exclusively; the program and its tools hold it shared while
# they run, so none of them starts in between, and the script gives up with the data untouched while
# one of them still runs. The new data are copied beside the old and verified again; an intent marker
# is written, then they are swapped in by rename. A run killed during the swap is finished (or undone)
# by the next run or by the second form, which the program calls at start; both also remove the
# staging folders and the marker drafts of runs that ended earlier. Everything is logged into the data folder, since a detached process has no
# console; the second form also prints what the user is to be told.
#
# Exit status: 0 restored (or nothing left to finish), 1 refused or failed (live data as logged),
# 2 wrong call.

set -eu
umask 077
# Byte-wise patterns and messages, whatever the caller's locale.
LC_ALL=C
export LC_ALL
unset CDPATH

TAB=$(printf '\t')
NL='
'
DB_NAME='tolvanis.sqlite'
RECEIPTS='Eingangsbelege'
MANIFEST='manifest.json'
FORMAT='Tolvanis-Backup-1'
# The same names and marks as the program's (core/restore_lock.h, core/database_identity.*).
LOCK_NAME='tolvanis.sqlite.lock'
MARKER_NAME='.wiederherstellung-tausch'
MARKER_DRAFT_SUFFIX='.neu'
STAGE_PREFIX='.wiederherstellung.'
APP_ID=1416588406
# The newest schema step this version knows; a database recording a later one would not start.
SCHEMA_STEP=8
KNOWN_TABLES="'baufaktura_import_map', 'business_partners', 'central_item_groups', 'central_own_item_groups',
'central_supplier_item_groups', 'company', 'customers', 'datanorm_catalog', 'datanorm_supplier_counts',
'document_lines', 'documents', 'items', 'schema_migrations', 'supplier_custom_item_group_assignments',
'supplier_custom_item_groups', 'supplier_datanorm_discount_groups', 'supplier_discount_groups',
'tl_briefanrede_v42', 'tl_central_item_groups_migration', 'tl_company_bank_accounts', 'tl_company_profile',
'tl_company_tax_periods_v11', 'tl_datanorm_change_log', 'tl_datanorm_import_runs', 'tl_incoming_invoices',
'tl_incoming_payments', 'tl_invoice_counters', 'tl_invoice_final_advances', 'tl_invoice_lines',
'tl_invoice_payments', 'tl_invoice_search', 'tl_invoice_search_config', 'tl_invoice_search_content',
'tl_invoice_search_data', 'tl_invoice_search_idx', 'tl_invoice_tax_snapshots_v12', 'tl_invoice_xrechnung',
'tl_invoices', 'tl_offer_lines', 'tl_offers', 'tl_payment_reversals'"

usage() {
    printf '%s\n' "Aufruf: sh wiederherstellen_v58.sh -BackupPath ORDNER -DataPath DATENORDNER -WaitForPid PID [-Vennat]" \
        "       sh wiederherstellen_v58.sh -Resume -DataPath DATENORDNER" >&2
    exit 2
}

mode='restore'
backup_arg=''
data_arg=''
pid_arg=''
edition='Tolvanis'
while [ "$#" -gt 0 ]; do
    case "$1" in
    -BackupPath)
        [ "$#" -ge 2 ] || usage
        backup_arg=$2
        shift 2
        ;;
    -DataPath)
        [ "$#" -ge 2 ] || usage
        data_arg=$2
        shift 2
        ;;
    -WaitForPid)
        [ "$#" -ge 2 ] || usage
        pid_arg=$2
        shift 2
        ;;
    -Vennat)
        edition='Vennat'
        shift
        ;;
    -Resume)
        mode='resume'
        shift
        ;;
    *)
        usage
        ;;
    esac
done
[ -n "$data_arg" ] || usage
if [ "$mode" = resume ]; then
    [ -z "$backup_arg" ] && [ -z "$pid_arg" ] || usage
else
    [ -n "$backup_arg" ] && [ -n "$pid_arg" ] || usage
    case "$pid_arg" in
    '' | *[!0-9]* | 0) usage ;;
    esac
fi

# How long to wait for the program to end and for the lock, in seconds.
wait_limit=${TOLVANIS_WIEDERHERSTELLUNG_WARTEZEIT:-120}
case "$wait_limit" in
'' | *[!0-9]*) wait_limit=120 ;;
esac
lock_limit=${TOLVANIS_WIEDERHERSTELLUNG_SPERRZEIT:-10}
case "$lock_limit" in
'' | *[!0-9]*) lock_limit=10 ;;
esac

# The absolute, link-free form of a folder, into RESOLVED. A name may end in line feeds, which $(...)
# would strip: a guard character after pwd's own line feed keeps them.
resolve_folder() {
    case "$1" in
    /*) target=$1 ;;
    *) target=./$1 ;;
    esac
    RESOLVED=$(cd -P -- "$target" && pwd -P && printf '/') || return 1
    RESOLVED=${RESOLVED%/}
    RESOLVED=${RESOLVED%"$NL"}
}

if [ ! -d "$data_arg" ]; then
    printf '%s\n' "Datenordner nicht gefunden: $data_arg" >&2
    exit 2
fi
resolve_folder "$data_arg" || exit 2
DATA=$RESOLVED
STAMP=$(date '+%Y%m%d_%H%M%S')
LOG="$DATA/Wiederherstellung_$STAMP.log"
if [ -e "$LOG" ] || [ -L "$LOG" ]; then
    LOG="$DATA/Wiederherstellung_${STAMP}_$$.log"
fi
set -C
if ! true >"$LOG"; then
    printf '%s\n' "Protokoll kann nicht angelegt werden: $LOG" >&2
    exit 2
fi
set +C
# Descriptor 3 keeps the caller's output for the lines meant for the user.
exec 3>&1 </dev/null >>"$LOG" 2>&1

log() {
    printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*"
}

say() {
    printf '%s\n' "$*" >&3 2>/dev/null || true
}

LIVE_DB="$DATA/$DB_NAME"
LIVE_RECEIPTS="$DATA/$RECEIPTS"
LOCK_FILE="$DATA/$LOCK_NAME"
MARKER="$DATA/$MARKER_NAME"
# The marker is written here and renamed into place: a draft left by a killed run never began a swap.
MARKER_DRAFT="$MARKER$MARKER_DRAFT_SUFFIX"
WORK=''
STAGE=''
FALLBACK=''
FALLBACK_WORK=''
# verify, wait, prepare, swap, undoing, done, undone, stuck
phase='verify'
settled=''
locked=''

fail() {
    log "FEHLER: $*"
    [ "$mode" != resume ] || say "$*"
    exit 1
}

# --- The swap ------------------------------------------------------------------------------------
# Each step is skipped when it was done before, so a run stopped anywhere can be finished later.

swap_forward() {
    if [ -d "$STAGE/$RECEIPTS" ]; then
        if [ -d "$LIVE_RECEIPTS" ]; then
            if [ -e "$STAGE/$RECEIPTS.bisher" ] || [ -L "$STAGE/$RECEIPTS.bisher" ]; then
                return 1
            fi
            mv -T -- "$LIVE_RECEIPTS" "$STAGE/$RECEIPTS.bisher" || return 1
        fi
        mv -T -- "$STAGE/$RECEIPTS" "$LIVE_RECEIPTS" || return 1
    fi
    if [ -f "$STAGE/$DB_NAME" ]; then
        # The old journal files belong to the old database; kept aside until the new file is in place.
        for suffix in -journal -wal -shm; do
            if [ -e "$LIVE_DB$suffix" ] || [ -L "$LIVE_DB$suffix" ]; then
                mv -T -- "$LIVE_DB$suffix" "$STAGE/bisher$suffix" || return 1
            fi
        done
        mv -T -- "$STAGE/$DB_NAME" "$LIVE_DB" || return 1
    fi
    sync
}

# Puts the old data back as long as the new database is not in place; once it is, only forward is left.
swap_back() {
    [ -f "$STAGE/$DB_NAME" ] || return 1
    for suffix in -journal -wal -shm; do
        if [ -f "$STAGE/bisher$suffix" ] && [ ! -e "$LIVE_DB$suffix" ]; then
            mv -T -- "$STAGE/bisher$suffix" "$LIVE_DB$suffix" || return 1
        fi
    done
    if [ ! -d "$STAGE/$RECEIPTS" ] && [ -d "$LIVE_RECEIPTS" ]; then
        mv -T -- "$LIVE_RECEIPTS" "$STAGE/$RECEIPTS" || return 1
    fi
    if [ -d "$STAGE/$RECEIPTS.bisher" ]; then
        [ ! -e "$LIVE_RECEIPTS" ] || return 1
        mv -T -- "$STAGE/$RECEIPTS.bisher" "$LIVE_RECEIPTS" || return 1
    fi
    sync
}

# The marker names the staging folder and the fallback copy, both relative to the data folder.
write_marker() {
    rm -f -- "$MARKER_DRAFT"
    printf 'stage=%s\nfallback=%s\n' "${STAGE##*/}" "${FALLBACK#"$DATA"/}" >"$MARKER_DRAFT" &&
        sync && mv -T -- "$MARKER_DRAFT" "$MARKER" && sync
}

remove_marker_draft() {
    if [ -e "$MARKER_DRAFT" ] || [ -L "$MARKER_DRAFT" ]; then
        if rm -f -- "$MARKER_DRAFT"; then
            log "Unfertiger Vermerk einer früheren Wiederherstellung entfernt: $MARKER_DRAFT"
        else
            log "Unfertiger Vermerk konnte nicht entfernt werden: $MARKER_DRAFT"
        fi
        [ -n "$settled" ] || settled='stale'
    fi
}

read_marker() {
    [ -f "$MARKER" ] && [ ! -L "$MARKER" ] || return 1
    stage_name=$(sed -n 's/^stage=//p' "$MARKER" | head -n 1)
    fallback_name=$(sed -n 's/^fallback=//p' "$MARKER" | head -n 1)
    case "$stage_name" in
    "$STAGE_PREFIX" | "$STAGE_PREFIX"*/*) return 1 ;;
    "$STAGE_PREFIX"*) ;;
    *) return 1 ;;
    esac
    case "$fallback_name" in
    'Rückfallsicherungen/Rückfall_'*/*) return 1 ;;
    'Rückfallsicherungen/Rückfall_'*) ;;
    *) return 1 ;;
    esac
    STAGE="$DATA/$stage_name"
    FALLBACK="$DATA/$fallback_name"
}

remove_stages() {
    for stale in "$DATA/$STAGE_PREFIX"*; do
        if [ -d "$stale" ] && [ ! -L "$stale" ]; then
            if rm -rf -- "$stale"; then
                log "Arbeitsordner einer früheren Wiederherstellung entfernt: $stale"
            else
                log "Arbeitsordner konnte nicht entfernt werden: $stale"
            fi
            [ -n "$settled" ] || settled='stale'
        fi
    done
    # Fallback copies of runs killed while copying (the live data were untouched then).
    for stale in "$DATA/Rückfallsicherungen/Rückfall_"*.unfertig; do
        if [ -d "$stale" ] && [ ! -L "$stale" ]; then
            if rm -rf -- "$stale"; then
                log "Unfertige Rückfallsicherung einer früheren Wiederherstellung entfernt: $stale"
            else
                log "Unfertige Rückfallsicherung konnte nicht entfernt werden: $stale"
            fi
        fi
    done
}

# With the lock held: finishes (or, where that is impossible, undoes) a swap that an earlier run did not
# complete, and removes what runs that ended before their swap left behind. Sets settled to finished,
# undone, failed, stale or nothing.
settle_leftovers() {
    settled=''
    if [ -e "$MARKER" ] || [ -L "$MARKER" ]; then
        if ! read_marker; then
            settled='failed'
            log "FEHLER: Der Vermerk einer unterbrochenen Wiederherstellung ist unlesbar: $MARKER"
            return 1
        fi
        log "Unterbrochene Wiederherstellung gefunden (Arbeitsordner: $STAGE)."
        if [ ! -d "$STAGE" ] || [ -L "$STAGE" ]; then
            settled='failed'
            log "FEHLER: Der Arbeitsordner der unterbrochenen Wiederherstellung fehlt."
            rm -f -- "$MARKER"
        elif swap_forward; then
            settled='finished'
            rm -f -- "$MARKER"
            log "Die unterbrochene Wiederherstellung wurde abgeschlossen. Rückfallsicherung: $FALLBACK"
        elif swap_back; then
            settled='undone'
            rm -f -- "$MARKER"
            log "Die unterbrochene Wiederherstellung wurde rückgängig gemacht. Rückfallsicherung: $FALLBACK"
        else
            settled='failed'
            log "FEHLER: Die unterbrochene Wiederherstellung ließ sich weder abschließen noch zurücknehmen."
            return 1
        fi
        sync
        STAGE=''
    fi
    remove_marker_draft
    remove_stages
    [ "$settled" != failed ]
}

cleanup() {
    status=$?
    trap '' HUP INT TERM
    if [ "$phase" = swap ]; then
        # Stopped by a signal in the middle of the swap: finish it rather than leave it half done.
        log "Während des Tauschs unterbrochen."
        if swap_forward; then
            rm -f -- "$MARKER"
            phase='done'
            status=0
        elif swap_back; then
            rm -f -- "$MARKER"
            phase='undone'
            status=1
        else
            phase='stuck'
            status=1
        fi
    fi
    # Only with the lock: another run may be writing its own draft.
    if [ -n "$locked" ]; then
        rm -f -- "$MARKER_DRAFT" || log "Unfertiger Vermerk konnte nicht entfernt werden: $MARKER_DRAFT"
    fi
    # A staging folder stays only while a marker still needs it.
    if [ -n "$STAGE" ] && [ -d "$STAGE" ] && [ ! -e "$MARKER" ]; then
        rm -rf -- "$STAGE" || log "Arbeitsordner konnte nicht entfernt werden: $STAGE"
    fi
    if [ -n "$WORK" ] && [ -d "$WORK" ]; then
        rm -rf -- "$WORK"
    fi
    # A fallback copy that never got its name was never needed: the live data were not touched yet.
    if [ -n "${FALLBACK_WORK:-}" ] && [ -d "$FALLBACK_WORK" ] && [ ! -L "$FALLBACK_WORK" ]; then
        rm -rf -- "$FALLBACK_WORK" || log "Unfertige Rückfallsicherung konnte nicht entfernt werden: $FALLBACK_WORK"
    fi
    if [ "$mode" = restore ]; then
        if [ "$status" -eq 0 ]; then
            log "Wiederherstellung abgeschlossen."
        elif [ "$phase" = undone ]; then
            log "Wiederherstellung abgebrochen; die bisherigen Daten wurden zurückgelegt (Rückfallsicherung: $FALLBACK)."
        elif [ "$phase" = stuck ]; then
            log "Wiederherstellung abgebrochen. Die Daten sind nur zum Teil getauscht; Tolvanis schließt den Tausch beim nächsten Start ab oder nimmt ihn zurück. Arbeitsordner: $STAGE, Rückfallsicherung: $FALLBACK"
        else
            log "Wiederherstellung abgebrochen. Die bisherigen Daten sind unverändert."
        fi
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# Exclusive for the rest of the run. The program and its tools hold the lock shared while they run:
# one that still does has the live database open.
take_lock() {
    command -v flock >/dev/null 2>&1 || fail "Das Programm flock (util-linux) fehlt."
    if [ -L "$LOCK_FILE" ] || { [ -e "$LOCK_FILE" ] && [ ! -f "$LOCK_FILE" ]; }; then
        fail "$LOCK_FILE ist keine reguläre Datei."
    fi
    exec 9>>"$LOCK_FILE"
    if ! flock -x -w "$lock_limit" 9; then
        fail "Tolvanis oder ein anderer Vorgang arbeitet noch mit den Daten ($LOCK_FILE ist belegt)."
    fi
    locked=1
}

# The live places that will be replaced must be what they seem: no link leads the swap elsewhere.
check_live_places() {
    if [ -L "$LIVE_DB" ] || { [ -e "$LIVE_DB" ] && [ ! -f "$LIVE_DB" ]; }; then
        fail "$LIVE_DB ist keine reguläre Datei."
    fi
    if [ -L "$LIVE_RECEIPTS" ] || { [ -e "$LIVE_RECEIPTS" ] && [ ! -d "$LIVE_RECEIPTS" ]; }; then
        fail "$LIVE_RECEIPTS ist kein gewöhnlicher Ordner."
    fi
    for suffix in -journal -wal -shm; do
        side="$LIVE_DB$suffix"
        if [ -L "$side" ] || { [ -e "$side" ] && [ ! -f "$side" ]; }; then
            fail "$side ist keine reguläre Datei."
        fi
    done
}

# --- Second form: what an interrupted run left ---------------------------------------------------

if [ "$mode" = resume ]; then
    log "Nachprüfung einer unterbrochenen Wiederherstellung ($edition)."
    log "Datenordner: $DATA"
    check_live_places
    phase='prepare'
    take_lock
    if settle_leftovers; then
        case "$settled" in
        finished)
            say "Eine unterbrochene Wiederherstellung wurde abgeschlossen. Die Daten von davor liegen in der Rückfallsicherung:$NL$FALLBACK"
            ;;
        undone)
            say "Eine unterbrochene Wiederherstellung wurde zurückgenommen; es gelten weiter die bisherigen Daten. Rückfallsicherung:$NL$FALLBACK"
            ;;
        stale)
            say "Eine Wiederherstellung wurde abgebrochen, bevor Daten ersetzt wurden. Die bisherigen Daten sind unverändert."
            ;;
        esac
        phase='done'
        log "Nachprüfung beendet."
        exit 0
    fi
    where=''
    [ -z "$FALLBACK" ] || where=" Die Daten von davor liegen in der Rückfallsicherung:$NL$FALLBACK"
    say "Eine unterbrochene Wiederherstellung ließ sich nicht abschließen. Bitte die Daten prüfen.$where${NL}Protokoll: $LOG"
    phase='stuck'
    exit 1
fi

# --- First form: the restore ---------------------------------------------------------------------

log "Wiederherstellung gestartet ($edition)."
log "Sicherung: $backup_arg"
log "Datenordner: $DATA"

[ -d "$backup_arg" ] || fail "Sicherungsordner nicht gefunden: $backup_arg"
resolve_folder "$backup_arg" || fail "Sicherungsordner nicht lesbar: $backup_arg"
BACKUP=$RESOLVED
[ "$BACKUP" != "$DATA" ] || fail "Sicherungsordner und Datenordner sind derselbe Ordner."
check_live_places

# --- 1. Verify the backup -------------------------------------------------------------------------

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tolvanis-wiederherstellung.XXXXXX") || fail "Kein temporärer Ordner."
manifest="$BACKUP/$MANIFEST"
if [ -L "$manifest" ] || [ ! -f "$manifest" ]; then
    fail "Die Sicherung enthält kein manifest.json."
fi
# One private copy: every later read sees the same list.
cp -- "$manifest" "$WORK/$MANIFEST" || fail "manifest.json nicht lesbar."

# Control characters (NUL included) have no place in the list, raw or escaped; a path holding one
# could read differently to each tool below.
raw_controls=$(tr -d '\n\r\t\040-\176\200-\377' <"$WORK/$MANIFEST" | wc -c)
[ "$raw_controls" -eq 0 ] || fail "manifest.json enthält Steuerzeichen."
if grep -q -i -E '\\(u00[01][0-9a-f]|u007f|[bfnrt\\])' "$WORK/$MANIFEST"; then
    fail "manifest.json enthält Steuerzeichen oder einen umgekehrten Schrägstrich."
fi

# The SQL is fixed text; the list is read as the file of that name in the private folder.
query() {
    (cd "$WORK" && sqlite3 -init /dev/null -batch -noheader -list -separator "$TAB" :memory: "$1")
}
ENTRIES="WITH m(doc) AS (SELECT CAST(readfile('$MANIFEST') AS TEXT)),
e(k, v) AS (SELECT key, value FROM m, json_each(m.doc, '\$.files'))"

valid=$(query "WITH m(doc) AS (SELECT CAST(readfile('$MANIFEST') AS TEXT))
SELECT json_valid(doc) AND json_type(doc) = 'object' AND json_type(doc, '\$.format') = 'text'
   AND json_extract(doc, '\$.format') = '$FORMAT' AND json_type(doc, '\$.files') = 'array' FROM m;") ||
    fail "manifest.json konnte nicht gelesen werden."
[ "$valid" = "1" ] || fail "manifest.json ist kein gültiges Verzeichnis im Format $FORMAT."

bad=$(query "$ENTRIES SELECT count(*) FROM e WHERE json_type(v) <> 'object'
   OR json_type(v, '\$.path') IS NOT 'text' OR json_type(v, '\$.sha256') IS NOT 'text'
   OR json_type(v, '\$.size') NOT IN ('integer', 'real')
   OR json_extract(v, '\$.size') < 0
   OR json_extract(v, '\$.size') <> CAST(json_extract(v, '\$.size') AS INTEGER)
   OR length(json_extract(v, '\$.sha256')) <> 64
   OR lower(json_extract(v, '\$.sha256')) GLOB '*[^0-9a-f]*';") || fail "manifest.json konnte nicht gelesen werden."
[ "$bad" = "0" ] || fail "manifest.json enthält $bad fehlerhafte Einträge."

dupes=$(query "$ENTRIES SELECT count(*) FROM (SELECT lower(json_extract(v, '\$.path')) AS p FROM e
   GROUP BY p HAVING count(*) > 1);") || fail "manifest.json konnte nicht gelesen werden."
[ "$dupes" = "0" ] || fail "manifest.json nennt Dateien mehrfach."

query "$ENTRIES SELECT CAST(json_extract(v, '\$.size') AS INTEGER), lower(json_extract(v, '\$.sha256')),
   json_extract(v, '\$.path') FROM e ORDER BY k;" >"$WORK/eintraege.txt" ||
    fail "manifest.json konnte nicht gelesen werden."

# The same rule the program applies: relative, "/" only, no empty, dot- or blank-ended part, no
# backslash or colon, no device name.
safe_path() {
    case "$1" in
    '' | /* | */ | *//* | *\\* | *:*) return 1 ;;
    esac
    rest=$1
    while :; do
        part=${rest%%/*}
        case "$part" in
        *. | *' ') return 1 ;;
        [Cc][Oo][Nn] | [Cc][Oo][Nn].* | [Pp][Rr][Nn] | [Pp][Rr][Nn].* | [Aa][Uu][Xx] | [Aa][Uu][Xx].*) return 1 ;;
        [Nn][Uu][Ll] | [Nn][Uu][Ll].*) return 1 ;;
        [Cc][Oo][Mm][0-9] | [Cc][Oo][Mm][0-9].* | [Ll][Pp][Tt][0-9] | [Ll][Pp][Tt][0-9].*) return 1 ;;
        [Cc][Oo][Mm]¹ | [Cc][Oo][Mm]¹.* | [Cc][Oo][Mm]² | [Cc][Oo][Mm]².* | [Cc][Oo][Mm]³ | [Cc][Oo][Mm]³.*) return 1 ;;
        [Ll][Pp][Tt]¹ | [Ll][Pp][Tt]¹.* | [Ll][Pp][Tt]² | [Ll][Pp][Tt]².* | [Ll][Pp][Tt]³ | [Ll][Pp][Tt]³.*) return 1 ;;
        esac
        [ "$rest" = "$part" ] && return 0
        rest=${rest#*/}
    done
}

# True when no folder on the way from the backup folder to the file is a link.
no_link_on_way() {
    prefix=''
    rest=$1
    while :; do
        part=${rest%%/*}
        [ "$rest" = "$part" ] && return 0
        prefix="$prefix$part"
        [ ! -L "$BACKUP/$prefix" ] || return 1
        prefix="$prefix/"
        rest=${rest#*/}
    done
}

has_db=0
db_size=0
count=0
: >"$WORK/pruefsummen.sha256"
while IFS="$TAB" read -r size sha path; do
    count=$((count + 1))
    safe_path "$path" || fail "Unsicherer Pfad in manifest.json: $path"
    case "$path" in
    "$DB_NAME")
        has_db=1
        db_size=$size
        ;;
    "$RECEIPTS"/*) ;;
    *) fail "Pfad gehört nicht in manifest.json: $path" ;;
    esac
    file="$BACKUP/$path"
    no_link_on_way "$path" || fail "Verknüpfung im Pfad: $path"
    if [ -L "$file" ] || [ ! -f "$file" ]; then
        fail "Keine reguläre Datei in der Sicherung: $path"
    fi
    actual=$(stat -c %s -- "$file") || fail "Datei nicht lesbar: $path"
    [ "$actual" = "$size" ] || fail "Größe stimmt nicht: $path ($actual statt $size Bytes)"
    printf '%s  %s\n' "$sha" "$path" >>"$WORK/pruefsummen.sha256"
done <"$WORK/eintraege.txt"
[ "$has_db" -eq 1 ] || fail "manifest.json nennt keine $DB_NAME."

if ! (cd "$BACKUP" && sha256sum --quiet --strict -c -- "$WORK/pruefsummen.sha256"); then
    fail "Prüfsummen der Sicherung stimmen nicht."
fi

# An empty or foreign file would pass the integrity check and leave the program with no data: it must
# be this program's database (its application id, or only tables the program knows). Read as an
# immutable file, so nothing beside it (a journal) is looked at or written.
[ "$db_size" -ge 4096 ] || fail "Die Datenbank der Sicherung ist leer oder zu klein ($db_size Bytes)."
identity=$( (cd "$BACKUP" && sqlite3 -init /dev/null -batch -noheader -list -separator ' ' \
    "file:$DB_NAME?mode=ro&immutable=1" "SELECT application_id,
   (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_'),
   (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_'
       AND name NOT IN ($KNOWN_TABLES) AND substr(name, 1, 16) <> 'datanorm_search_')
       FROM pragma_application_id;") 2>/dev/null) ||
    fail "Die Datenbank der Sicherung ist keine SQLite-Datenbank."
read -r app_id tables foreign <<EOF
$identity
EOF
if [ "$app_id" != "$APP_ID" ]; then
    [ "$app_id" = 0 ] && [ "$foreign" = 0 ] || fail "Die Datenbank der Sicherung ist keine Tolvanis-Datenbank."
    [ "$tables" != 0 ] || fail "Die Datenbank der Sicherung enthält keine Tabellen."
fi
# The step is read only where the table has its column: early versions kept no steps.
backup_sql() {
    (cd "$BACKUP" && sqlite3 -init /dev/null -batch -noheader -list "file:$DB_NAME?mode=ro&immutable=1" "$1") 2>/dev/null
}
has_steps=$(backup_sql "SELECT count(*) FROM pragma_table_info('schema_migrations') WHERE name = 'version';") ||
    fail "Der Stand der Datenbank der Sicherung ist nicht lesbar."
step=0
if [ "$has_steps" != 0 ]; then
    step=$(backup_sql "SELECT CAST(COALESCE(MAX(version), 0) AS INTEGER) FROM schema_migrations;") ||
        fail "Der Stand der Datenbank der Sicherung ist nicht lesbar."
fi
case "$step" in
'' | - | *[!0-9-]* | ?*-*) fail "Der Stand der Datenbank der Sicherung ist nicht lesbar." ;;
esac
if [ "$step" -gt "$SCHEMA_STEP" ]; then
    fail "Die Datenbank $BACKUP/$DB_NAME stammt aus einer neueren Tolvanis-Version (Stand $step, diese Version kennt Stand $SCHEMA_STEP). Bitte die neuere Version verwenden; die Datenbank bleibt unverändert."
fi
log "Sicherung geprüft: $count Dateien."

# --- 2. Wait for the program to end ---------------------------------------------------------------

phase='wait'
# A process that has ended but not yet been collected by its parent (a zombie) counts as ended.
alive() {
    if [ -d /proc/self ]; then
        [ -e "/proc/$1/stat" ] || return 1
        state=$(sed -n 's/^.*) \(.\).*$/\1/p' "/proc/$1/stat" 2>/dev/null || true)
        case "$state" in
        Z | X) return 1 ;;
        esac
        return 0
    fi
    kill -0 "$1" 2>/dev/null
}
waited=0
while alive "$pid_arg"; do
    if [ "$waited" -ge "$wait_limit" ]; then
        fail "Tolvanis (Prozess $pid_arg) wurde nach $wait_limit Sekunden noch nicht beendet."
    fi
    sleep 1
    waited=$((waited + 1))
done
log "Tolvanis ist beendet."

# --- 3. Lock, leftovers of earlier runs, fallback copy of the current data ------------------------

phase='prepare'
take_lock
log "Sperre übernommen: $LOCK_FILE"
if ! settle_leftovers; then
    phase='stuck'
    fail "Eine frühere, unterbrochene Wiederherstellung ließ sich nicht abschließen."
fi
check_live_places

FALLBACK_ROOT="$DATA/Rückfallsicherungen"
if [ -L "$FALLBACK_ROOT" ] || { [ -e "$FALLBACK_ROOT" ] && [ ! -d "$FALLBACK_ROOT" ]; }; then
    fail "$FALLBACK_ROOT ist kein gewöhnlicher Ordner."
fi
mkdir -p -- "$FALLBACK_ROOT" || fail "Ordner nicht anlegbar: $FALLBACK_ROOT"
# The copy is made under "….unfertig" and gets its name only when it is whole, so a run stopped
# while copying never leaves a folder that looks like a fallback.
FALLBACK="$FALLBACK_ROOT/Rückfall_$STAMP"
if [ -e "$FALLBACK" ] || ! mkdir -- "$FALLBACK.unfertig" 2>/dev/null; then
    FALLBACK="$FALLBACK_ROOT/Rückfall_${STAMP}_$$"
    [ ! -e "$FALLBACK" ] || fail "Ordner nicht anlegbar: $FALLBACK"
    mkdir -- "$FALLBACK.unfertig" || fail "Ordner nicht anlegbar: $FALLBACK.unfertig"
fi
FALLBACK_WORK="$FALLBACK.unfertig"

integrity_ok() {
    result=$(sqlite3 -init /dev/null -batch -noheader -readonly "$1" 'PRAGMA integrity_check;' 2>&1) || return 1
    [ "$result" = "ok" ]
}

if [ -f "$LIVE_DB" ]; then
    if (cd "$FALLBACK_WORK" && sqlite3 -init /dev/null -batch -readonly "$LIVE_DB" "VACUUM INTO '$DB_NAME';") &&
        integrity_ok "$FALLBACK_WORK/$DB_NAME"; then
        log "Rückfallsicherung der Datenbank geprüft: $FALLBACK/$DB_NAME"
    else
        # A damaged database is the usual reason for a restore: keep its bytes unchanged instead.
        rm -f -- "$FALLBACK_WORK/$DB_NAME"
        for suffix in '' -journal -wal -shm; do
            if [ -f "$LIVE_DB$suffix" ]; then
                cp -p -- "$LIVE_DB$suffix" "$FALLBACK_WORK/$DB_NAME$suffix" &&
                    cmp -s -- "$LIVE_DB$suffix" "$FALLBACK_WORK/$DB_NAME$suffix" ||
                    fail "Rückfallsicherung der Datenbank fehlgeschlagen."
            fi
        done
        log "WARNUNG: Die bisherige Datenbank besteht die Prüfung nicht; sie wurde unverändert als Rohkopie gesichert: $FALLBACK"
    fi
    # A hot journal (the program was killed inside a transaction) is rolled back now, while it still
    # lies beside its database: the swap moves it aside, and a stop before the new file is in place
    # would otherwise leave the old file with half a transaction on the live path.
    if [ -e "$LIVE_DB-journal" ] || [ -e "$LIVE_DB-wal" ]; then
        if sqlite3 -init /dev/null -batch -noheader "$LIVE_DB" \
            'PRAGMA wal_checkpoint(TRUNCATE); SELECT count(*) FROM sqlite_master;' >/dev/null; then
            log "Offenes Journal der bisherigen Datenbank angewendet."
        else
            log "WARNUNG: Das Journal der bisherigen Datenbank ließ sich nicht anwenden."
        fi
    fi
else
    log "Bisher keine Datenbank vorhanden."
fi
if [ -d "$LIVE_RECEIPTS" ]; then
    cp -R -P -p -- "$LIVE_RECEIPTS" "$FALLBACK_WORK/$RECEIPTS" || fail "Rückfallsicherung der Belege fehlgeschlagen."
    diff -r -q --no-dereference -- "$LIVE_RECEIPTS" "$FALLBACK_WORK/$RECEIPTS" >/dev/null ||
        fail "Rückfallsicherung der Belege weicht ab."
    log "Rückfallsicherung der Belege geprüft: $FALLBACK/$RECEIPTS"
fi
sync
mv -T -- "$FALLBACK_WORK" "$FALLBACK" || fail "Rückfallsicherung nicht benennbar: $FALLBACK"
FALLBACK_WORK=''
sync

# --- 4. New data beside the old, verified again ---------------------------------------------------

STAGE=$(mktemp -d "$DATA/${STAGE_PREFIX}XXXXXX") || fail "Arbeitsordner nicht anlegbar."
mkdir -- "$STAGE/$RECEIPTS"
while IFS="$TAB" read -r size sha path; do
    case "$path" in
    "$RECEIPTS"/*/*) mkdir -p -- "$STAGE/${path%/*}" || fail "Ordner nicht anlegbar: $path" ;;
    esac
    cp -- "$BACKUP/$path" "$STAGE/$path" || fail "Kopieren fehlgeschlagen: $path"
done <"$WORK/eintraege.txt"
if ! (cd "$STAGE" && sha256sum --quiet --strict -c -- "$WORK/pruefsummen.sha256"); then
    fail "Prüfsummen der kopierten Dateien stimmen nicht."
fi
integrity_ok "$STAGE/$DB_NAME" || fail "Die Datenbank der Sicherung besteht die Integritätsprüfung nicht."
sync

# --- 5. Swap by rename ----------------------------------------------------------------------------

write_marker || fail "Der Vermerk für den Tausch ist nicht schreibbar: $MARKER"
phase='swap'
if swap_forward; then
    rm -f -- "$MARKER"
    sync
    phase='done'
    log "Datenbank und Belege ersetzt. Rückfallsicherung: $FALLBACK"
    exit 0
fi
log "FEHLER: Die neuen Daten ließen sich nicht einsetzen."
phase='undoing'
if swap_back; then
    rm -f -- "$MARKER"
    sync
    phase='undone'
else
    phase='stuck'
fi
exit 1
