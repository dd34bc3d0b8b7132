#!/bin/zsh -f
# tests/docs/completion.zsh COMPLETION_DIR QXPROV_CLI: the zsh completion, in an interactive zsh
# on a pseudo-terminal as a user meets it, lists qxprov-cli's commands, each command's options
# and the files an option takes.
setopt extendedglob
dir=${1:A} program=${2:A}
zmodload zsh/zpty 2> /dev/null || exit 77
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
touch venue.csv venue.json notes.md

zpty -b z zsh -f -i
# The alias stands for the installed name; completion looks through it to the program.
zpty -w z "PS1='> '; fpath=($dir \$fpath); autoload -U compinit; compinit -u -D; LISTMAX=1000"
zpty -w z "zstyle ':completion:*' list-prompt ''; alias qxprov-cli=$program"

# What the terminal shows after LINE and a Tab, without its escape sequences.
shown() {
    local out= chunk
    integer i idle=0
    zpty -w -n z "$1"$'\t'
    # Until the terminal has been quiet for a second (the options come from the program).
    for ((i = 0; i < 100 && idle < 10; i++)); do
        sleep 0.1
        idle+=1
        while zpty -r -t z chunk 2> /dev/null; do out+=$chunk; idle=0; done
    done
    zpty -w -n z $'\C-u'
    sleep 0.3
    while zpty -r -t z chunk 2> /dev/null; do :; done
    print -r -- "${out//$'\e'\[[0-9;?]#[a-zA-Z]/}"
}

integer failures=0
# offers LINE WORD...: each WORD is shown (as a word of its own); "!WORD" is not.
offers() {
    local line=$1 screen word
    local -a shown_words
    shift
    screen=$(shown "$line")
    shown_words=(${=${screen//$'\r'/ }})
    for word in "$@"; do
        if [[ $word == !* ]]; then
            (( ! ${shown_words[(Ie)${word#!}]} )) && continue
        else
            (( ${shown_words[(Ie)$word]} )) && continue
        fi
        print -r -- "FAIL: '$line' shows:" >&2
        print -r -- "$screen" >&2
        print -r -- "expected $word" >&2
        failures+=1
    done
}

offers "qxprov-cli " scan networks status provision help
offers "qxprov-cli help " scan provision
offers "qxprov-cli --" --simulate --json --verbose !--ssid
offers "qxprov-cli scan --" --simulate --seconds !--ssid !--from
offers "qxprov-cli provision --" --ssid --from --password-file --parallel --report
offers "qxprov-cli provision --from " venue.csv !venue.json !notes.md
offers "qxprov-cli provision --report venue." venue.csv venue.json !notes.md
zpty -d z
(( failures == 0 ))
