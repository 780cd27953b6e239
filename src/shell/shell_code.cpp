// The code `zv init <shell>` prints. Each defines a function `zv` that runs
// `zv cd [name]` as a change of the shell's own folder, to what `zv path`
// prints (nothing changes when that fails, and its status is the
// function's), takes `zv cd -` as the shell's own `cd -` (back to the
// folder before), and hands every other command line to the program as it
// is: `zv cd --help` too (a -h or --help before any --), since the help
// `zv path` would print is no folder to go to.
#include <string>

#include "core/embedded.h"
#include "shell/jump.h"

namespace zv::app {
namespace {

constexpr std::string_view kBash = R"zv_init(# zv: `zv cd [name]` goes to a project of the space; the rest is zv's own.
zv() {
    case "${1-}" in
    [Cc][Dd])
        if [ $# -eq 2 ] && [ "$2" = - ]; then
            builtin cd -
            return
        fi
        local __zv_w __zv_dir
        for __zv_w in "${@:2}"; do
            case $__zv_w in
            --) break ;;
            -h | --help) command zv "$@"; return ;;
            esac
        done
        __zv_dir=$(command zv path "${@:2}") || return
        builtin cd -- "$__zv_dir"
        ;;
    *) command zv "$@" ;;
    esac
}
)zv_init";

constexpr std::string_view kZsh = R"zv_init(# zv: `zv cd [name]` goes to a project of the space; the rest is zv's own.
zv() {
    if (( $# == 2 )) && [[ ${(L)1} == cd && $2 == - ]]; then
        builtin cd -
    elif (( $# )) && [[ ${(L)1} == cd ]]; then
        local __zv_w __zv_dir
        for __zv_w in "${@:2}"; do
            [[ $__zv_w == -- ]] && break
            if [[ $__zv_w == (-h|--help) ]]; then
                command zv "$@"
                return
            fi
        done
        __zv_dir=$(command zv path "${@:2}") || return
        builtin cd -- "$__zv_dir"
    else
        command zv "$@"
    fi
}
)zv_init";

constexpr std::string_view kFish = R"zv_init(# zv: `zv cd [name]` goes to a project of the space; the rest is zv's own.
function zv
    if test (count $argv) -gt 0; and test (string lower -- $argv[1]) = cd
        # fish's own cd keeps the folders visited, which its `cd -` goes back to
        if test (count $argv) -eq 2; and test $argv[2] = -
            cd -
            return
        end
        for w in $argv[2..-1]
            test "$w" = --; and break
            if contains -- $w -h --help
                command zv $argv
                return
            end
        end
        set -l dir (command zv path $argv[2..-1])
        set -l st $status
        test $st -eq 0; or return $st
        cd -- $dir
    else
        command zv $argv
    end
end
)zv_init";

// PowerShell's pipes decode a program's output with [Console]::OutputEncoding,
// which is not UTF-8 on Windows: it is for the time of each call. A failed
// jump sets $LASTEXITCODE and writes its error; $? stays as PowerShell sets
// it for any function, since only an advanced function may set it, and one
// would take words such as -V, -d and -- of the command line as its own.
//
// PowerShell gives a function other words than it gives a program: the
// function's $args has lost the first bare --, holds a,b as an array and
// -x:y as two words, and no longer knows that '*.txt' was quoted (a program
// gets *.txt, not the files it matches). So the function reads its own
// command back ($MyInvocation.Statement, parsed by PowerShell's own parser)
// and runs the program with that command's words as they are written, which
// PowerShell then binds to the program as it would have without the
// function. A word that computes something ($(...), a call) is not run
// twice: its value comes from $args, in a word of the same kind (quoted or
// not). The one kind that cannot be kept so is an array written with such a
// part (a,$(x)): PowerShell gives a program that array's text unexpanded,
// the function gives its values, one word each. Before the program runs,
// the words as rebuilt are bound to a script block and must give the
// function's own $args again; that holds the reading to what PowerShell
// did. It fails where the text is not what ran (a module's variable, read
// again outside the module; a command whose text is elsewhere or nowhere:
// Invoke-Command, the .NET API): then the variables too are taken from
// $args, and failing that, $args goes to the program as it is, as before.
constexpr std::string_view kPowerShell = R"zv_init(# zv: `zv cd [name]` goes to a project of the space; the rest is zv's own.
function global:zv {
    $__zv_exe = Get-Command -Name zv -CommandType Application -TotalCount 1 -ErrorAction Stop
    $__zv_encoding = [Console]::OutputEncoding
    try {
        [Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false)
        # The command as written, when it can be read back and binds as $args
        # did: what it writes in words is taken again, the rest from $args.
        $__zv_line = $null
        foreach ($__zv_reread in $true, $false) {
            try {
                $__zv_line = __zv_command $MyInvocation $args $__zv_reread
                if ($__zv_line) {
                    $__zv_back = & ([scriptblock]::Create('param($__zv_v) & { ,$args } ' + $__zv_line.Text)) $args
                    $__zv_same = $__zv_back.Count -eq $args.Count
                    foreach ($__zv_i in $__zv_line.Taken) {
                        if ([System.Management.Automation.PSSerializer]::Serialize($__zv_back[$__zv_i], 2) -cne
                            [System.Management.Automation.PSSerializer]::Serialize($args[$__zv_i], 2)) { $__zv_same = $false }
                    }
                    if (-not $__zv_same) { $__zv_line = $null }
                }
            } catch { $__zv_line = $null }
            if ($__zv_line) { break }
        }
        $__zv_words = [System.Collections.Generic.List[object]]::new([object[]]$args)
        if ($__zv_line -and $__zv_line.Dash -ge 0) { $__zv_words.Insert($__zv_line.Dash, '--') }
        $__zv_jump = $__zv_words.Count -gt 0 -and "$($__zv_words[0])" -eq 'cd'
        foreach ($__zv_w in @($__zv_words | Select-Object -Skip 1)) {
            if ("$__zv_w" -eq '--') { break }
            if ("$__zv_w" -in '-h', '--help') { $__zv_jump = $false; break }
        }
        if ($__zv_jump) {
            # A folder that Set-Location cannot enter fails as zv would:
            # its error, and $LASTEXITCODE 1.
            try {
                if ($__zv_words.Count -eq 2 -and "$($__zv_words[1])" -eq '-') {
                    Set-Location -Path '-' -ErrorAction Stop
                    $global:LASTEXITCODE = 0
                } else {
                    if ($__zv_line -and $null -ne $__zv_line.Rest) {
                        $__zv_dir = & ([scriptblock]::Create('param($__zv_exe, $__zv_v) & $__zv_exe path ' + $__zv_line.Rest)) $__zv_exe $args
                    } else {
                        $__zv_rest = @($args | Select-Object -Skip 1)
                        $__zv_dir = & $__zv_exe path @__zv_rest
                    }
                    if ($LASTEXITCODE -eq 0) { Set-Location -LiteralPath "$__zv_dir" -ErrorAction Stop }
                }
            } catch {
                $global:LASTEXITCODE = 1
                Write-Error -ErrorRecord $_
            }
        } elseif ($__zv_line) {
            & ([scriptblock]::Create('param($__zv_exe, $__zv_v) & $__zv_exe ' + $__zv_line.Text)) $__zv_exe $args
        } else {
            & $__zv_exe @args
        }
    } finally {
        [Console]::OutputEncoding = $__zv_encoding
    }
}

# The words of a command for the program, as text to run with the values
# the function was given in $__zv_v: Text (all the words), Rest (all but the
# first, when that is one word), Taken (the positions in the values that the
# text makes again), Dash (where the first bare -- stood). Nothing when the
# command is not in its own text. PowerShell before 7.4 has no Statement:
# the rest of the line from the command is read instead (a command that goes
# on over the next lines then fails the check).
function global:__zv_command($Invocation, [object[]] $Values, [bool] $Variables) {
    $text = if ($Invocation.PSObject.Properties['Statement']) { $Invocation.Statement }
        elseif ($Invocation.Line -and $Invocation.OffsetInLine -gt 0) { $Invocation.Line.Substring($Invocation.OffsetInLine - 1) }
    if (-not $text) { return }
    $parsed = [System.Management.Automation.Language.Parser]::ParseInput($text, [ref]$null, [ref]$null)
    $command = @($parsed.EndBlock.Statements)[0]
    if ($command -isnot [System.Management.Automation.Language.PipelineAst]) { return }
    $command = $command.PipelineElements[0]
    if ($command -isnot [System.Management.Automation.Language.CommandAst] -or $command.Extent.StartOffset -ne 0) { return }
    $elements = @($command.CommandElements | Select-Object -Skip 1)
    # Whether PowerShell knows a word from the text alone (a loop, not
    # Ast.Find: a script block called for every part of the command costs
    # milliseconds). A variable is, when asked, unless it is one the function
    # has its own of ($args, $_ and the like) or one of another scope.
    $own = '_', 'PSItem', 'args', 'input', 'this', 'foreach', 'switch', 'Matches', 'MyInvocation',
        'PSBoundParameters', 'PSCmdlet', 'PSScriptRoot', 'PSCommandPath', '?', '^', '$'
    $plain = {
        param($ast)
        $todo = [System.Collections.Generic.Stack[object]]::new()
        $todo.Push($ast)
        while ($todo.Count) {
            $a = $todo.Pop()
            if ($a -is [System.Management.Automation.Language.ConstantExpressionAst]) { continue }
            if ($a -is [System.Management.Automation.Language.ArrayLiteralAst]) {
                foreach ($x in $a.Elements) { $todo.Push($x) }
                continue
            }
            if ($a -is [System.Management.Automation.Language.ExpandableStringExpressionAst]) {
                foreach ($x in $a.NestedExpressions) { $todo.Push($x) }
                continue
            }
            if ($a -is [System.Management.Automation.Language.CommandParameterAst]) {
                if ($a.Argument) { $todo.Push($a.Argument) }
                continue
            }
            if ($Variables -and $a -is [System.Management.Automation.Language.VariableExpressionAst]) {
                $p = $a.VariablePath
                if (-not ($p.IsPrivate -or $p.IsLocal -or $p.IsScript -or ($p.IsUnqualified -and $p.UserPath -in $own))) { continue }
            }
            return $false
        }
        $true
    }
    $value = {
        param($ast, $at)
        if ($ast.PSObject.Properties['StringConstantType'] -and "$($ast.StringConstantType)" -ne 'BareWord') {
            return "`"`$(`$__zv_v[$at])`""
        }
        "`$__zv_v[$at]"
    }
    # how many values each word gave: the first bare -- none, a -name:value two
    $splats = @(for ($i = 0; $i -lt $elements.Count; $i++) {
        if ($elements[$i] -is [System.Management.Automation.Language.VariableExpressionAst] -and $elements[$i].Splatted) { $i }
    })
    if ($splats.Count -gt 1 -or ($splats.Count -eq 1 -and -not (& $plain $elements[$splats[0]]))) { return }
    $splat = if ($splats.Count) { $splats[0] } else { -1 }
    $counts = @(foreach ($e in $elements) {
        if ($e -isnot [System.Management.Automation.Language.CommandParameterAst]) { 1 }
        elseif ($e.Argument) { 2 }
        elseif ($e.ParameterName -eq '-') { 0 }
        else { 1 }
    })
    if ($splat -ge 0) {
        # a splatted variable gave what the other words did not
        $counts[$splat] = 0
        $counts[$splat] = [int]($Values.Count - ($counts | Measure-Object -Sum).Sum)
        if ($counts[$splat] -lt 0) { return }
    }
    $pieces = @()
    $taken = @()
    $dash = -1
    $at = 0
    for ($i = 0; $i -lt $elements.Count; $i++) {
        $e = $elements[$i]
        $n = $counts[$i]
        if ($e -is [System.Management.Automation.Language.CommandParameterAst] -and $n -eq 0) { $dash = $at }
        if ($i -ne $splat -and ($e -is [System.Management.Automation.Language.VariableExpressionAst] -or
                $e -is [System.Management.Automation.Language.ExpandableStringExpressionAst] -or -not (& $plain $e))) {
            if ($e -is [System.Management.Automation.Language.CommandParameterAst]) {
                $a = $e.Argument
                $pieces += $e.Extent.Text.Substring(0, $a.Extent.StartOffset - $e.Extent.StartOffset) + (& $value $a ($at + 1))
                $taken += $at
            } else {
                $pieces += & $value $e $at
            }
        } else {
            $pieces += $e.Extent.Text
            if ($n -gt 0) { $taken += $at..($at + $n - 1) }
        }
        $at += $n
    }
    if ($at -ne $Values.Count) { return }
    @{
        Text = $pieces -join ' '
        Rest = if ($elements.Count -gt 0 -and $splat -ne 0 -and $counts[0] -eq 1) { @($pieces | Select-Object -Skip 1) -join ' ' }
        Taken = $taken
        Dash = $dash
    }
}

Register-ArgumentCompleter -Native -CommandName zv -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    $elements = @($commandAst.CommandElements | Select-Object -Skip 1 |
        Where-Object { $_.Extent.StartOffset -lt $cursorPosition })
    $words = @($elements | ForEach-Object {
        if ($_ -is [System.Management.Automation.Language.StringConstantExpressionAst]) { $_.Value }
        else { $_.Extent.Text }
    })
    if ($elements.Count -eq 0 -or $elements[-1].Extent.EndOffset -lt $cursorPosition) { $words += '' }
    $exe = Get-Command -Name zv -CommandType Application -TotalCount 1 -ErrorAction SilentlyContinue
    if (-not $exe) { return }
    $encoding = [Console]::OutputEncoding
    try {
        [Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false)
        $found = @(& $exe __complete @words 2>$null)
    } finally {
        [Console]::OutputEncoding = $encoding
    }
    foreach ($c in $found) {
        $text = $c
        # PowerShell also takes the typographic quotes (U+2018 to U+201E) for quotes
        if ($c -match "[\s'```"`$&(){}@;,|<>#\u2018-\u201E]" -or $c -eq '') {
            $text = "'" + ($c -replace "['\u2018\u2019\u201A\u201B]", '$0$0') + "'"
        }
        [System.Management.Automation.CompletionResult]::new($text, $c, 'ParameterValue', $c)
    }
}
)zv_init";

// The zsh completion file without its autoload lines: the function alone.
std::string zshFunction() {
    std::string_view file = kZshCompletion;
    constexpr std::string_view kCall = "\n_zv \"$@\"";
    if (const size_t call = file.rfind(kCall); call != std::string_view::npos)
        file = file.substr(0, call + 1);
    return std::string(file);
}

}  // namespace

std::string shellCode(Shell shell) {
    std::string code;
    switch (shell) {
    case Shell::bash:
        // bash-completion loads the packaged file on the first Tab: this
        // one is for a shell that has neither.
        code.append(kBash);
        code.append("if ! complete -p zv >/dev/null 2>&1; then\n");
        code.append(kBashCompletion);
        code.append("fi\n");
        break;
    case Shell::zsh:
        // compinit has set up the packaged file when it is on fpath.
        code.append(kZsh);
        code.append("if (( $+functions[compdef] )) && (( ! $+_comps[zv] )); then\n");
        code.append(zshFunction());
        code.append("compdef _zv zv\nfi\n");
        break;
    case Shell::fish:
        // fish loads the packaged file itself when it is on its path.
        code.append(kFish);
        code.append("if not contains -- true (for d in $fish_complete_path; "
                    "test -f $d/zv.fish; and echo true; end)\n");
        code.append(kFishCompletion);
        code.append("end\n");
        break;
    case Shell::powershell:
        code.append(kPowerShell);
        break;
    }
    return code;
}

}  // namespace zv::app
