# fish completion for zv.
#
# zv itself knows its words and the configured space: `zv __complete
# <words typed so far>` prints the candidates for the last word, one a line.
# This function only hands it the words and offers what it prints.

function __zv_complete
    set -l words (commandline -opc)
    set -e words[1]
    set -l typed (commandline -ct | string unescape)
    command zv __complete $words "$typed" 2>/dev/null
end

complete -c zv -f -a '(__zv_complete)'
