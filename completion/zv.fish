# fish completion for zv.
#
# Project and tag names come from zv itself (`zv ls`, `zv tag`, `zv ls
# <project>`), so they follow the configured space. A zv that is not
# configured, or fails, completes nothing; its messages never reach the
# command line.

# The names a listing prints after its header line: one line of names each
# followed by four blanks (`zv ls`, `zv tag`), or one name a line
# (`zv ls <project>`).
function __zv_listing
    command -q zv; or return
    set -l out (command zv $argv 2>/dev/null | string collect; echo $pipestatus[1])
    test "$out[-1]" = 0; or return
    set -e out[-1]
    set -l lines (string split -- \n $out)
    set -e lines[1]
    if test "$argv[1]" = ls; and test (count $argv) -gt 1
        string match -v -- _home $lines
    else
        string split -n -- '    ' $lines
    end
end

# The user words typed before the one being completed.
function __zv_words
    set -l tokens (commandline -opc)
    set -e tokens[1]
    for token in $tokens
        echo $token
    end
end

# Words matched in any letter case, in the case typed so far: "OP" gives
# "OPEN", "Op" and "op" give "Open" and "open".
function __zv_cased
    set -l typed (commandline -ct)
    set -l lower (string lower -- $typed)
    for word in $argv
        string match -q -- "$lower*" $word; or continue
        set -l rest (string sub -s (math (string length -- "$typed") + 1) -- $word)
        if test -n "$typed"; and test "$typed" = (string upper -- $typed); and test "$typed" != "$lower"
            echo $typed(string upper -- $rest)
        else
            echo $typed$rest
        end
    end
end

function __zv_complete
    set -l words (__zv_words)
    set -l n (count $words)
    set -l editors idea java web webstorm go golang py python c clion vs vscode e explorer
    if test $n -eq 0
        __zv_cased ls list all tag open add new create tidy config cfg
        return
    end
    set -l cmd (string lower -- $words[1])
    switch $cmd
        case ls list all
            test $n -eq 1; and __zv_listing ls
        case open
            if test $n -eq 1
                __zv_listing ls
            else if test $n -eq 2
                __zv_cased $editors
            end
        case add new create
            test $n -eq 2; and __zv_cased $editors
        case config cfg
            if test $n -eq 1
                __zv_cased spacelocation
            else if test $n -eq 2
                __fish_complete_directories (commandline -ct)
            end
        case tag
            if test $n -eq 1
                __zv_cased ls list add new create rm delete remove
                return
            end
            switch (string lower -- $words[2])
                case ls list
                    __zv_listing tag
                case add new create
                    if test $n -eq 2
                        __zv_listing ls
                    else
                        __zv_listing tag
                    end
                case rm delete remove
                    if test $n -eq 2
                        __zv_listing ls
                    else
                        __zv_listing ls $words[3]
                    end
            end
    end
end

complete -c zv -f -a '(__zv_complete)'
