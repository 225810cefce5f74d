#!/bin/sh
# Tolvanis: puts a backup folder back in place of the live data once the program has ended.
#
#   sh wiederherstellen_v58.sh -BackupPath ORDNER -DataPath DATENORDNER -WaitForPid PID [-Vennat]
#
# The program starts this detached and quits. Nothing of the live data is touched before the backup
# has been verified in full (format, path rules, regular files, sizes, SHA-256), the program's process
# is gone and a checked fallback copy of the current database and receipts exists. The new data are
# copied beside the old, verified again and swapped in by rename. Everything is logged into the data
# folder, since a detached process has no console.
#
# Exit status: 0 restored, 1 refused or failed (live data as logged), 2 wrong call.

set -eu
umask 077
# Byte-wise patterns and messages, whatever the caller's locale.
LC_ALL=C
export LC_ALL
unset CDPATH

TAB=$(printf '\t')
DB_NAME='tolvanis.sqlite'
RECEIPTS='Eingangsbelege'
MANIFEST='manifest.json'
FORMAT='Tolvanis-Backup-1'

usage() {
    printf '%s\n' "Aufruf: sh wiederherstellen_v58.sh -BackupPath ORDNER -DataPath DATENORDNER -WaitForPid PID [-Vennat]" >&2
    exit 2
}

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
    *)
        usage
        ;;
    esac
done
[ -n "$backup_arg" ] && [ -n "$data_arg" ] && [ -n "$pid_arg" ] || usage
case "$pid_arg" in
'' | *[!0-9]* | 0) usage ;;
esac

# How long to wait for the program to end, in seconds.
wait_limit=${TOLVANIS_WIEDERHERSTELLUNG_WARTEZEIT:-120}
case "$wait_limit" in
'' | *[!0-9]*) wait_limit=120 ;;
esac

if [ ! -d "$data_arg" ]; then
    printf '%s\n' "Datenordner nicht gefunden: $data_arg" >&2
    exit 2
fi
DATA=$(cd -P -- "$data_arg" && pwd -P)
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
exec </dev/null >>"$LOG" 2>&1

log() {
    printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*"
}

WORK=''
STAGE=''
swapped=0
cleanup() {
    status=$?
    if [ -n "$STAGE" ] && [ -d "$STAGE" ]; then
        rm -rf -- "$STAGE" || log "Arbeitsordner konnte nicht entfernt werden: $STAGE"
    fi
    if [ -n "$WORK" ] && [ -d "$WORK" ]; then
        rm -rf -- "$WORK"
    fi
    if [ "$status" -eq 0 ]; then
        log "Wiederherstellung abgeschlossen."
    elif [ "$swapped" -eq 0 ]; then
        log "Wiederherstellung abgebrochen. Die bisherigen Daten sind unverändert."
    fi
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

fail() {
    log "FEHLER: $*"
    exit 1
}

log "Wiederherstellung gestartet ($edition)."
log "Sicherung: $backup_arg"
log "Datenordner: $DATA"

[ -d "$backup_arg" ] || fail "Sicherungsordner nicht gefunden: $backup_arg"
BACKUP=$(cd -P -- "$backup_arg" && pwd -P) || fail "Sicherungsordner nicht lesbar: $backup_arg"
[ "$BACKUP" != "$DATA" ] || fail "Sicherungsordner und Datenordner sind derselbe Ordner."

# The live places that will be replaced must be what they seem: no link leads the swap elsewhere.
LIVE_DB="$DATA/$DB_NAME"
LIVE_RECEIPTS="$DATA/$RECEIPTS"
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
count=0
: >"$WORK/pruefsummen.sha256"
while IFS="$TAB" read -r size sha path; do
    count=$((count + 1))
    safe_path "$path" || fail "Unsicherer Pfad in manifest.json: $path"
    case "$path" in
    "$DB_NAME") has_db=1 ;;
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
log "Sicherung geprüft: $count Dateien."

# --- 2. Wait for the program to end ---------------------------------------------------------------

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

# --- 3. Fallback copy of the current data ---------------------------------------------------------

FALLBACK_ROOT="$DATA/Rückfallsicherungen"
if [ -L "$FALLBACK_ROOT" ] || { [ -e "$FALLBACK_ROOT" ] && [ ! -d "$FALLBACK_ROOT" ]; }; then
    fail "$FALLBACK_ROOT ist kein gewöhnlicher Ordner."
fi
mkdir -p -- "$FALLBACK_ROOT" || fail "Ordner nicht anlegbar: $FALLBACK_ROOT"
FALLBACK="$FALLBACK_ROOT/Rückfall_$STAMP"
if ! mkdir -- "$FALLBACK" 2>/dev/null; then
    FALLBACK="$FALLBACK_ROOT/Rückfall_${STAMP}_$$"
    mkdir -- "$FALLBACK" || fail "Ordner nicht anlegbar: $FALLBACK"
fi

integrity_ok() {
    result=$(sqlite3 -init /dev/null -batch -noheader -readonly "$1" 'PRAGMA integrity_check;' 2>&1) || return 1
    [ "$result" = "ok" ]
}

if [ -f "$LIVE_DB" ]; then
    if (cd "$FALLBACK" && sqlite3 -init /dev/null -batch -readonly "$LIVE_DB" "VACUUM INTO '$DB_NAME';") &&
        integrity_ok "$FALLBACK/$DB_NAME"; then
        log "Rückfallsicherung der Datenbank geprüft: $FALLBACK/$DB_NAME"
    else
        # A damaged database is the usual reason for a restore: keep its bytes unchanged instead.
        rm -f -- "$FALLBACK/$DB_NAME"
        for suffix in '' -journal -wal -shm; do
            if [ -f "$LIVE_DB$suffix" ]; then
                cp -p -- "$LIVE_DB$suffix" "$FALLBACK/$DB_NAME$suffix" &&
                    cmp -s -- "$LIVE_DB$suffix" "$FALLBACK/$DB_NAME$suffix" ||
                    fail "Rückfallsicherung der Datenbank fehlgeschlagen."
            fi
        done
        log "WARNUNG: Die bisherige Datenbank besteht die Prüfung nicht; sie wurde unverändert als Rohkopie gesichert: $FALLBACK"
    fi
else
    log "Bisher keine Datenbank vorhanden."
fi
if [ -d "$LIVE_RECEIPTS" ]; then
    cp -R -P -p -- "$LIVE_RECEIPTS" "$FALLBACK/$RECEIPTS" || fail "Rückfallsicherung der Belege fehlgeschlagen."
    diff -r -q --no-dereference -- "$LIVE_RECEIPTS" "$FALLBACK/$RECEIPTS" >/dev/null ||
        fail "Rückfallsicherung der Belege weicht ab."
    log "Rückfallsicherung der Belege geprüft: $FALLBACK/$RECEIPTS"
fi
sync

# --- 4. New data beside the old, verified again ---------------------------------------------------

STAGE=$(mktemp -d "$DATA/.wiederherstellung.XXXXXX") || fail "Arbeitsordner nicht anlegbar."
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

moved_side=''
undo() {
    log "FEHLER: $1"
    if [ -d "$STAGE/$RECEIPTS.bisher" ] || [ -L "$STAGE/$RECEIPTS.bisher" ]; then
        if [ -d "$LIVE_RECEIPTS" ]; then
            mv -T -- "$LIVE_RECEIPTS" "$STAGE/$RECEIPTS.neu" || true
        fi
        mv -T -- "$STAGE/$RECEIPTS.bisher" "$LIVE_RECEIPTS" || log "Bisherige Belege liegen in $FALLBACK/$RECEIPTS."
    fi
    for suffix in $moved_side; do
        mv -T -- "$STAGE/bisher$suffix" "$LIVE_DB$suffix" || log "Rückfallsicherung: $FALLBACK"
    done
    log "Wiederherstellung abgebrochen; die bisherigen Daten wurden zurückgelegt (Rückfallsicherung: $FALLBACK)."
    swapped=1
    exit 1
}

if [ -d "$LIVE_RECEIPTS" ]; then
    mv -T -- "$LIVE_RECEIPTS" "$STAGE/$RECEIPTS.bisher" || fail "Belegordner nicht verschiebbar."
fi
mv -T -- "$STAGE/$RECEIPTS" "$LIVE_RECEIPTS" || undo "Neue Belege nicht einsetzbar."
# The old journal files belong to the old database; kept aside until the new file is in place.
for suffix in -journal -wal -shm; do
    if [ -e "$LIVE_DB$suffix" ]; then
        mv -T -- "$LIVE_DB$suffix" "$STAGE/bisher$suffix" || undo "$LIVE_DB$suffix nicht verschiebbar."
        moved_side="$moved_side $suffix"
    fi
done
mv -T -- "$STAGE/$DB_NAME" "$LIVE_DB" || undo "Neue Datenbank nicht einsetzbar."
swapped=1
sync
log "Datenbank und Belege ersetzt. Rückfallsicherung: $FALLBACK"
exit 0
