# bash completion for zv.
#
# zv itself knows its words and the configured space: `zv __complete
# <words typed so far>` prints the candidates for the last word, one a line.
# This file only hands it the words and offers what it prints.

# A word as the shell will read it: backslashes and quotes taken away.
_zv_dequote() {
    local word=$1 out= c quote=
    local i
    for ((i = 0; i < ${#word}; i++)); do
        c=${word:i:1}
        if [[ $quote == "'" ]]; then
            [[ $c == "'" ]] && quote= || out+=$c
        elif [[ $c == '\' && ( -z $quote || ${word:i+1:1} == [\$\`\"\\] ) ]]; then
            ((i++))
            out+=${word:i:1}
        elif [[ $quote == '"' ]]; then
            [[ $c == '"' ]] && quote= || out+=$c
        elif [[ $c == "'" || $c == '"' ]]; then
            quote=$c
        else
            out+=$c
        fi
    done
    REPLY=$out
}

_zv() {
    COMPREPLY=()
    # The words as the command line holds them: bash splits at ":" and "="
    # as well, which zv's names may hold, so pieces that touch in the line
    # are joined again.
    local -a words=()
    local line=${COMP_LINE:0:COMP_POINT} i pos=0 word
    for ((i = 0; i <= COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $line ]]; then
            local rest=${line:pos}
            local trimmed=${rest#"${rest%%[![:space:]]*}"}
            if ((i > 0 && ${#trimmed} == ${#rest} && ${#words[@]} > 0)); then
                words[-1]+=$word
            else
                words+=("$word")
            fi
            pos=$((pos + ${#rest} - ${#trimmed} + ${#word}))
        else
            words+=("$word")
        fi
    done
    # What bash replaces starts after the word's last ":" or "=" (outside
    # quotes), so candidates lose what comes before it.
    local typed=${words[-1]} keep=
    [[ -n $line && $typed != [\'\"]* && $typed == *[:=]* ]] && keep=${typed%"${typed##*[:=]}"}

    local -a args=()
    for word in "${words[@]:1}"; do
        _zv_dequote "$word"
        args+=("$REPLY")
    done
    local out
    out=$(command zv __complete "${args[@]}" 2>/dev/null) || return 0
    [[ -n $out ]] || return 0
    local -a found
    mapfile -t found <<<"$out"
    _zv_dequote "$keep"
    local drop=$REPLY quoted c
    for c in "${found[@]}"; do
        [[ $c == */ ]] && compopt -o nospace 2>/dev/null
        c=${c#"$drop"}
        # A folder typed from "~/" keeps its "~" unquoted, for the shell to
        # expand; any other candidate is quoted whole.
        if [[ $c == '~/'* ]]; then
            printf -v quoted '%q' "${c:1}"
            quoted="~$quoted"
        else
            printf -v quoted '%q' "$c"
        fi
        COMPREPLY+=("$quoted")
    done
}

complete -F _zv zv
