#!/bin/bash
# The installer creates its folders readable for the server user, but leaves
# the mode of a folder that already exists (a private home as drive root);
# the server's log and the program's logs it makes readable by their owner only.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -m 700 "$work/home"
make_folder "$work/home" 755
[ "$(stat -c %a "$work/home")" = 700 ] || fail "an existing private folder was opened up: $(stat -c %a "$work/home")"

make_folder "$work/home/Tarv" 755
[ "$(stat -c %a "$work/home/Tarv")" = 755 ] || fail "a new folder got mode $(stat -c %a "$work/home/Tarv")"

(umask 077 && make_folder "$work/srv/tarv" 755)
[ "$(stat -c %a "$work/srv/tarv")" = 755 ] || fail "a new nested folder got mode $(stat -c %a "$work/srv/tarv")"

# The installer itself changes the mode of no folder it did not create.
if grep -nE '^\s*chmod [0-7]+ "\$drive"' "$(dirname "$0")/../../scripts/install"; then
    fail "scripts/install changes the mode of the drive root"
fi

# The local server's log holds rows of patient data: a new one is made
# private, and so is one that an earlier installation left readable.
(umask 022 && make_private_file "$work/log.txt" "$(id -un)")
[ "$(stat -c %a "$work/log.txt")" = 600 ] || fail "a new log file got mode $(stat -c %a "$work/log.txt")"
echo "2024-01-01 ERROR: duplicate key, Detail: (Mustermann)" >"$work/old.txt"
chmod 644 "$work/old.txt"
make_private_file "$work/old.txt" "$(id -un)"
[ "$(stat -c %a "$work/old.txt")" = 600 ] || fail "an earlier log file kept mode $(stat -c %a "$work/old.txt")"
grep -q Mustermann "$work/old.txt" || fail "an earlier log file lost its content"
grep -qE '^make_private_file "\$app/pgsql/log\.txt" ' "$(dirname "$0")/../../scripts/install" \
    || fail "scripts/install does not make the server's log private"
# Every log the installer writes into logs/ is made private before it is
# first written (a redirection keeps the mode of the file it truncates).
install="$(dirname "$0")/../../scripts/install"
logs=$(grep -oE '>"\$app/logs/[^"]+"' "$install" | cut -c2- | sort -u || true)
[ -n "$logs" ] || fail "scripts/install writes no log into logs/ any more: this check needs a new look"
for log in $logs; do
    made=$(grep -nF "make_private_file $log " "$install" | head -n 1 | cut -d: -f1 || true)
    written=$(grep -nF ">$log" "$install" | head -n 1 | cut -d: -f1)
    [ -n "$made" ] && [ "$made" -lt "$written" ] || fail "scripts/install writes $log without making it private first"
done

# The program's logs name patients: the archive folder, its archives and the
# logs beside them that an earlier installation left readable become the
# owner's only, with their content; a link to a file elsewhere is not
# followed. A new installation gets a private archive folder.
mkdir -p "$work/logs/archives"
chmod 755 "$work/logs/archives"
for f in logs/log.log logs/initdb.log logs/archives/log_20240101120000.log outside.txt; do
    echo "2024-01-01 12:00:00.000 [INFO] :0  - Mustermann" >"$work/$f"
    chmod 644 "$work/$f"
done
ln -s "$work/outside.txt" "$work/logs/link.log"
make_logs_private "$work/logs"
[ "$(stat -c %a "$work/logs/archives")" = 700 ] || fail "the archive folder kept mode $(stat -c %a "$work/logs/archives")"
for f in logs/log.log logs/initdb.log logs/archives/log_20240101120000.log; do
    [ "$(stat -c %a "$work/$f")" = 600 ] || fail "$f kept mode $(stat -c %a "$work/$f")"
    grep -q Mustermann "$work/$f" || fail "$f lost its content"
done
[ "$(stat -c %a "$work/outside.txt")" = 644 ] || fail "a link in logs/ was followed"
(umask 022 && make_logs_private "$work/new/logs")
[ "$(stat -c %a "$work/new/logs/archives")" = 700 ] || fail "a new archive folder got mode $(stat -c %a "$work/new/logs/archives")"
grep -qE '^make_logs_private "\$app/logs"$' "$install" || fail "scripts/install does not make the logs private"
echo "ok"
