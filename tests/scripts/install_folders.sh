#!/bin/bash
# The installer creates its folders readable for the server user, but leaves
# the mode of a folder that already exists (a private home as drive root).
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
echo "ok"
