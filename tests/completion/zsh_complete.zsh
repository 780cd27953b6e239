# Types a line and a Tab into an interactive zsh on a pseudo-terminal and
# prints the candidates its completion offers, one per line.
#
#   zsh -f zsh_complete.zsh FUNCTION_DIR 'zv open al'
#
# Every compadd call of the completion is wrapped to print what it matched
# (compadd -O) between markers, before it adds them as usual; Tab runs the
# usual completion and then prints an end marker. The markers are spelt in
# pieces, so that the terminal's echo of the set-up lines holds none.
zmodload zsh/zpty || exit 2
zpty z zsh -f -i
zpty -w z "PS1='> '; fpath=(${(q)1} \$fpath); autoload -U compinit; compinit -u -D"
zpty -w z 'compadd() { local -a __m; builtin compadd -O __m "$@"; print -rl -- "@@""@"${^__m}"@@""@"; builtin compadd "$@"; }'
zpty -w z '__marked() { _main_complete; print -r -- "@@""END@@"; }; zle -C __marked_complete complete-word __marked; bindkey "^I" __marked_complete'
zpty -w z 'print RE""ADY'

# Reads until a line holds the pattern; gives up after about ten seconds.
local out
read_until() {
    local line tries=0
    while (( tries++ < 1000 )); do
        if zpty -rt z line; then
            out+=$line
            [[ $line == *$1* ]] && return 0
        else
            sleep 0.01
        fi
    done
    return 1
}

read_until READY || exit 3
out=
zpty -w -n z "$2"$'\t'
read_until '@@END@@' || exit 4
zpty -w -n z $'\C-e\C-u'
zpty -d z
# Only the marked candidates, in the order they were added.
for m in ${(f)out}; do
    [[ $m =~ '@@@(.*)@@@' ]] && print -r -- $match[1]
done
exit 0
