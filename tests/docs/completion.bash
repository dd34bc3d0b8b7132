#!/usr/bin/env bash
# tests/docs/completion.bash COMPLETION QXPROV_CLI: the bash completion, loaded as
# bash-completion loads it, offers qxprov-cli's commands, each command's options and files.
set -uo pipefail
completion="$1"
program="$(realpath "$2")"
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || exit 77
# shellcheck disable=SC1090
source "$completion"

cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
touch venue.csv venue.json pass.txt notes.md

failures=0
# offers LINE WORD...: completing the last word of LINE offers each WORD; "!WORD" must be absent.
offers() {
    local line="$1"
    shift
    read -r -a COMP_WORDS <<< "$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_WORDS[0]="$program"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$program ${line#* }"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _qxprov_cli qxprov-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local word
    for word in "$@"; do
        local wanted=true found=false reply
        [[ $word == !* ]] && wanted=false
        for reply in "${COMPREPLY[@]}"; do
            [[ $reply == "${word#!}" ]] && found=true
        done
        if [[ $wanted != "$found" ]]; then
            echo "FAIL: '$line' offers [${COMPREPLY[*]}], expected $word" >&2
            failures=$((failures + 1))
        fi
    done
}

offers "qxprov-cli " scan networks status provision help
offers "qxprov-cli help " scan networks status provision
offers "qxprov-cli help provision " !scan !provision
offers "qxprov-cli pro" provision !scan
offers "qxprov-cli --simulate " scan provision
offers "qxprov-cli --venue 3 --simulate st" status
offers "qxprov-cli --" --help --version --simulate --verbose
offers "qxprov-cli -" -h -v -V --json
offers "qxprov-cli scan --" --simulate --json !--ssid !--from
offers "qxprov-cli provision --" --ssid --from --password-file --parallel --report
offers "qxprov-cli provision --pa" --parallel --password-file --password-stdin !--ssid
offers "qxprov-cli provision QX-1047 --from " venue.csv !venue.json !notes.md
offers "qxprov-cli provision --report " venue.json venue.csv !notes.md
offers "qxprov-cli provision --color " auto always never !notes.md
offers "qxprov-cli scan -" -q --quiet --color
offers "qxprov-cli provision --password-file " pass.txt notes.md
offers "qxprov-cli scan --diagnostics " notes.md
offers "qxprov-cli provision --ssid " !--ssid !provision !notes.md
offers "qxprov-cli status " !scan !status !--json
offers "qxprov-cli networks QX-1047 --j" --json

[ "$failures" -eq 0 ]
