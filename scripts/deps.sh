#!/usr/bin/env bash
# Installs the Debian packages a build needs, or says which ones to install.
#   scripts/deps.sh native   the tool and its unit tests
#   scripts/deps.sh test     everything the test command uses (adds the
#                            Windows cross build and Wine)
set -euo pipefail

native=(cmake make g++ libyaml-dev)
tests=(libgtest-dev nlohmann-json3-dev python3-pytest liblnk-utils clang libclang-rt-dev
  bash-completion zsh fish)
windows=(g++-mingw-w64-x86-64 wine wine64 dpkg-dev binutils-mingw-w64-x86-64)

case "${1:-native}" in
  native) want=("${native[@]}") ;;
  test) want=("${native[@]}" "${tests[@]}" "${windows[@]}") ;;
  *) echo "usage: $0 native|test" >&2; exit 2 ;;
esac

# PowerShell 7, for the shell tests: a .NET global tool. Without dotnet
# those tests are skipped (an error when CI=true).
install_pwsh() {
  { command -v pwsh || command -v "$HOME/.dotnet/tools/pwsh"; } >/dev/null 2>&1 && return 0
  if ! command -v dotnet >/dev/null 2>&1; then
    echo "No dotnet: the PowerShell tests will be skipped" >&2
    return 0
  fi
  echo "Installing PowerShell 7.6.9 (dotnet tool install --global)" >&2
  dotnet tool install --global PowerShell --version 7.6.9 >/dev/null
}
[ "${1:-native}" = test ] && install_pwsh

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "Please install: ${missing[*]}" >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "Missing packages; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q >/dev/null
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
