# bash completion for quarrow                                  -*- shell-script -*-
#
# Completes the key names that `quarrow --help` lists, with their "=", and file names after the
# keys that take a file. Installed as share/bash-completion/completions/quarrow; to try it from
# a source tree: source scripts/completion/quarrow.bash

# The "key=" names of the usage text of the program being completed, so the list follows the
# program installed rather than a copy kept here.
# After a command word ("copy", "script", "schedule") its own keys come first, with the logon keys.
_quarrow_keys() {
    local program=$1 command=${2:-}
    {
        "$program" --help 2>/dev/null
        [[ -n $command ]] && "$program" --help "$command" 2>/dev/null
    } | grep -oE '(^|[[:space:]])[a-z][a-z_]*=' | tr -d ' \t' | sort -u
}

# The options ("--dry-run") of the usage text, likewise.
_quarrow_flags() {
    local program=$1
    "$program" --help 2>/dev/null | grep -oE '^[[:space:]]+--?[a-z][a-z-]*' | tr -d ' \t' | sort -u
}

_quarrow() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]:-}
    local key="" value="" keep=""

    # bash splits "key=value" at "=" (COMP_WORDBREAKS): the words are key, "=", value.
    if [[ $cur == "=" ]]; then
        key=$prev
        value=""
    elif [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then
        key=${COMP_WORDS[COMP_CWORD - 2]}
        value=$cur
    elif [[ $cur == *=* ]]; then
        # "=" is not a word break here: the word is the whole pair and the reply must be too.
        key=${cur%%=*}
        value=${cur#*=}
        keep="$key="
    fi

    if [[ -n $key ]]; then
        local -a replies=()
        case ${key,,} in
            session | workspace | source_sql | dest_sql | sql | logfile | sqlite_database | save | out)
                compopt -o filenames 2>/dev/null
                local IFS=$'\n'
                replies=($(compgen -f -- "$value"))
                ;;
            mssql_auth)
                replies=($(compgen -W "server windows" -- "$value"))
                ;;
            mode)
                replies=($(compgen -W "append replace update upsert struct" -- "$value"))
                ;;
            create | run)
                replies=($(compgen -W "yes no" -- "$value"))
                ;;
            tables)
                replies=($(compgen -W "all" -- "$value"))
                ;;
            strict)
                replies=($(compgen -W "1 0" -- "$value"))
                ;;
            every)
                replies=($(compgen -W "once day week month startup logon" -- "$value"))
                ;;
            week)
                replies=($(compgen -W "first second third fourth last" -- "$value"))
                ;;
            backend)
                replies=($(compgen -W "systemd cron" -- "$value"))
                ;;
            replace)
                replies=($(compgen -W "yes no" -- "$value"))
                ;;
            weekdays)
                replies=($(compgen -W "mon tue wed thu fri sat sun" -- "${value##*,}"))
                [[ $value == *,* ]] && replies=("${replies[@]/#/${value%,*},}")
                ;;
            name)
                # The names of the tasks already scheduled, for run and delete.
                local IFS=$'\n'
                replies=($(compgen -W "$("${COMP_WORDS[0]}" schedule list 2>/dev/null | awk 'NR > 1 {print $1}')" -- "$value"))
                ;;
        esac
        COMPREPLY=("${replies[@]/#/$keep}")
        return 0
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_quarrow_flags "${COMP_WORDS[0]}")" -- "$cur"))
        return 0
    fi

    local command=""
    if [[ $COMP_CWORD -gt 1 && (${COMP_WORDS[1]} == copy || ${COMP_WORDS[1]} == script || ${COMP_WORDS[1]} == schedule) ]]; then
        command=${COMP_WORDS[1]}
    fi
    if [[ $command == schedule && $COMP_CWORD -eq 2 ]]; then
        COMPREPLY=($(compgen -W "add list run delete" -- "$cur"))
        return 0
    fi
    COMPREPLY=($(compgen -W "$(_quarrow_keys "${COMP_WORDS[0]}" "$command")" -- "$cur"))
    if [[ $COMP_CWORD -eq 1 ]]; then
        # The command words stand alone: a blank follows them.
        local -a commands=($(compgen -W "copy script schedule" -- "$cur"))
        if [[ ${#commands[@]} -gt 0 && ${#COMPREPLY[@]} -eq 0 ]]; then
            COMPREPLY=("${commands[@]}")
            return 0
        fi
        COMPREPLY+=("${commands[@]}")
    fi
    # A key is followed by its value, not by a blank.
    compopt -o nospace 2>/dev/null
    return 0
}

complete -F _quarrow quarrow
