# bash completion for zv.
#
# Project and tag names come from zv itself (`zv ls`, `zv tag`, `zv ls
# <project>`), so they follow the configured space. A zv that is not
# configured, or fails, completes nothing; its messages never reach the
# command line.

# The names a listing prints after its header line: one line of names each
# followed by four blanks (`zv ls`, `zv tag`), or one name a line
# (`zv ls <project>`). Sets the array _zv_found.
_zv_listing() {
    _zv_found=()
    type -P zv >/dev/null || return
    local out
    out=$(command zv "$@" 2>/dev/null) || return
    [[ $out == *$'\n'* ]] || return
    out=${out#*$'\n'}
    local name
    if [[ $1 == ls && $# -gt 1 ]]; then
        while IFS= read -r name; do
            [[ -n $name && $name != _home ]] && _zv_found+=("$name")
        done <<<"$out"
        return 0
    fi
    while [[ -n $out ]]; do
        name=${out%%"    "*}
        _zv_found+=("$name")
        [[ $out == *"    "* ]] || break
        out=${out#*"    "}
    done
    return 0
}

# Candidates that begin with the word typed so far (its backslashes taken
# as escapes), escaped for the command line.
_zv_offer() {
    local cur=$1 name
    shift
    local typed
    typed=$(printf '%s' "$cur" | sed 's/\\\(.\)/\1/g')
    for name in "$@"; do
        [[ $name == "$typed"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
    done
}

# Words matched in any letter case, in the case typed so far: "OP" gives
# "OPEN", "Op" and "op" give "Open" and "open".
_zv_words() {
    local cur=$1 word rest
    shift
    local lower=${cur,,}
    for word in "$@"; do
        [[ $word == "$lower"* ]] || continue
        rest=${word:${#cur}}
        if [[ -n $cur && $cur == "${cur^^}" && $cur != "$lower" ]]; then
            COMPREPLY+=("$cur${rest^^}")
        else
            COMPREPLY+=("$cur$rest")
        fi
    done
}

_zv() {
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]}
    local cword=$COMP_CWORD
    local cmd=${COMP_WORDS[1],,} sub=${COMP_WORDS[2],,}
    local editors=(idea java web webstorm go golang py python c clion vs vscode e explorer)

    if ((cword == 1)); then
        _zv_words "$cur" ls list all tag open add new create tidy config cfg
        return
    fi
    case $cmd in
        ls | list | all)
            if ((cword == 2)); then
                _zv_listing ls && _zv_offer "$cur" "${_zv_found[@]}"
            fi
            ;;
        open)
            if ((cword == 2)); then
                _zv_listing ls && _zv_offer "$cur" "${_zv_found[@]}"
            elif ((cword == 3)); then
                _zv_words "$cur" "${editors[@]}"
            fi
            ;;
        add | new | create)
            ((cword == 3)) && _zv_words "$cur" "${editors[@]}"
            ;;
        config | cfg)
            if ((cword == 2)); then
                _zv_words "$cur" spacelocation
            elif ((cword == 3)); then
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            fi
            ;;
        tag)
            if ((cword == 2)); then
                _zv_words "$cur" ls list add new create rm delete remove
                return
            fi
            case $sub in
                ls | list)
                    _zv_listing tag && _zv_offer "$cur" "${_zv_found[@]}"
                    ;;
                add | new | create)
                    if ((cword == 3)); then
                        _zv_listing ls && _zv_offer "$cur" "${_zv_found[@]}"
                    else
                        _zv_listing tag && _zv_offer "$cur" "${_zv_found[@]}"
                    fi
                    ;;
                rm | delete | remove)
                    if ((cword == 3)); then
                        _zv_listing ls && _zv_offer "$cur" "${_zv_found[@]}"
                    else
                        local project
                        project=$(printf '%s' "${COMP_WORDS[3]}" | sed 's/\\\(.\)/\1/g')
                        _zv_listing ls "$project" && _zv_offer "$cur" "${_zv_found[@]}"
                    fi
                    ;;
            esac
            ;;
    esac
}

complete -F _zv zv
