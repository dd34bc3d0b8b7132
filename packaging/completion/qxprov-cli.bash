# bash completion for qxprov-cli: its commands, the options of the command being typed, and
# files where an option takes one. The options are read from the program's own help (in
# English, whatever the language), so they follow the program it completes for. Device names
# are not offered: finding them takes a discovery pass.

# "$1 $2 --help" as lines "OPTION [VALUE]", for every name of every option, from the help's
# layout ("  -V, --verbose  ...", "      --from FILE  ..."); cached per program and command.
_qxprov_cli_options() {
    local key="$1 $2"
    if [[ -z ${_qxprov_cli_cache[$key]+set} ]]; then
        _qxprov_cli_cache[$key]="$(LC_ALL=C.UTF-8 LANGUAGE='' "$1" ${2:+"$2"} --help 2> /dev/null |
            sed -n -E 's/^  (-[[:alnum:]], |    )(--[[:alnum:]][[:alnum:]-]*)( <([^>]*)>| ([A-Z][A-Z_]*))?( .*)?$/\1\2 \4\5/p' |
            sed -E 's/^ +//; s/^(-[[:alnum:]]), (--[^ ]*) (.*)$/\1 \3\n\2 \3/')"
    fi
    printf '%s\n' "${_qxprov_cli_cache[$key]}"
}

_qxprov_cli() {
    local cur prev words cword split
    _init_completion -s || return
    declare -gA _qxprov_cli_cache

    local commands="scan networks status provision help"
    local program="${words[0]}"
    # The command is the first word that is neither an option nor an option's value.
    local verb="" i value options
    options="$(_qxprov_cli_options "$program" "")"
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -* ]]; then
            value="$(awk -v o="${words[i]}" '$1 == o { print $2 }' <<< "$options")"
            if [[ -n $value && ${words[i]} != *=* ]]; then
                ((i++))
            fi
        elif [[ -z $verb ]]; then
            verb="${words[i]}"
            break
        fi
    done
    if [[ -n $verb ]]; then
        options="$(_qxprov_cli_options "$program" "$verb")"
    fi

    # The value of an option that takes one: a file, or nothing to offer (a name, a number).
    value="$(awk -v o="$prev" '$1 == o { print $2 }' <<< "$options")"
    if [[ -n $value ]]; then
        case "$prev" in
            --from) _filedir csv ;;
            --report) _filedir '@(json|csv)' ;;
            --color) mapfile -t COMPREPLY < <(compgen -W 'auto always never' -- "$cur") ;;
            *) [[ $value == FILE ]] && _filedir ;;
        esac
        return
    fi
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(awk '{ print $1 }' <<< "$options")" -- "$cur"))
        return
    fi
    # "help COMMAND" takes a command's name.
    if [[ -z $verb || ($verb == help && ${words[cword - 1]} == help) ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
} &&
    complete -F _qxprov_cli qxprov-cli
