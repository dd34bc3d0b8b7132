#!/usr/bin/env bash
# tests/docs/man.bash PAGE PROGRAM [COMMAND...]: the manual page renders without a warning, as
# lintian renders it, and names every option the program's help shows, for itself and for
# each COMMAND.
set -uo pipefail
page="$1"
program="$2"
shift 2
command -v man > /dev/null || exit 77

failures=0
warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 > /dev/null)"
if [ $? -ne 0 ] || [ -n "$warnings" ]; then
    echo "FAIL: man -l $page: $warnings" >&2
    failures=$((failures + 1))
fi

source="$(cat "$page")"
for command in "" "$@"; do
    options="$(LC_ALL=C.UTF-8 LANGUAGE='' "$program" $command --help |
        sed -n -E 's/^  (-[[:alnum:]], |    )?(--[[:alnum:]][[:alnum:]-]*).*/\1 \2/p' | tr -d ,)"
    if [ -z "$options" ]; then
        echo "FAIL: '$program $command --help' shows no option" >&2
        failures=$((failures + 1))
    fi
    for option in $options; do
        if [[ $source != *"${option//-/\\-}"* ]]; then
            echo "FAIL: $page does not name $option (from '$program $command --help')" >&2
            failures=$((failures + 1))
        fi
    done
done
[ "$failures" -eq 0 ]
