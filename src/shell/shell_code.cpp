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
constexpr std::string_view kPowerShell = R"zv_init(# zv: `zv cd [name]` goes to a project of the space; the rest is zv's own.
function global:zv {
    $exe = Get-Command -Name zv -CommandType Application -TotalCount 1 -ErrorAction Stop
    $encoding = [Console]::OutputEncoding
    try {
        [Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false)
        $jump = $args.Count -gt 0 -and "$($args[0])" -eq 'cd'
        foreach ($w in @($args | Select-Object -Skip 1)) {
            if ("$w" -eq '--') { break }
            if ("$w" -in '-h', '--help') { $jump = $false; break }
        }
        if ($jump) {
            # A folder that Set-Location cannot enter fails as zv would:
            # its error, and $LASTEXITCODE 1.
            try {
                if ($args.Count -eq 2 -and "$($args[1])" -eq '-') {
                    Set-Location -Path '-' -ErrorAction Stop
                    $global:LASTEXITCODE = 0
                } else {
                    $rest = @($args | Select-Object -Skip 1)
                    $dir = & $exe path @rest
                    if ($LASTEXITCODE -eq 0) { Set-Location -LiteralPath "$dir" -ErrorAction Stop }
                }
            } catch {
                $global:LASTEXITCODE = 1
                Write-Error -ErrorRecord $_
            }
        } else {
            & $exe @args
        }
    } finally {
        [Console]::OutputEncoding = $encoding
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
