#!/usr/bin/env bash
# Installs the Debian packages a command needs, or says which ones to
# install. Says what it installs before it does.
#   scripts/deps.sh native       build the tool
#   scripts/deps.sh unit         build and run the unit tests
#   scripts/deps.sh e2e          the native end-to-end tests (adds pytest,
#                                lnkinfo, the shells and git)
#   scripts/deps.sh dist         the release packages (adds the Windows cross
#                                build and the .deb tools; no test tools)
#   scripts/deps.sh fuzz         the fuzz target (clang and its runtimes)
#   scripts/deps.sh test         everything the test command uses (all of the
#                                above, Wine, and lintian for the packages)
#   scripts/deps.sh bench        the benchmarks (the builds, Wine, Python)
#   scripts/deps.sh clipboards   real clipboard programs, which CI installs
#                                so that a test that reaches past its fakes
#                                into the system fails there
set -euo pipefail

native=(cmake make g++ libyaml-dev)
unit=("${native[@]}" libgtest-dev nlohmann-json3-dev)
# The tests of rm, status, fetch and pull run Debian's git (/usr/bin/git).
e2e=("${unit[@]}" python3-pytest liblnk-utils bash-completion zsh fish git strace man-db)
windows=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64)
wine=(wine wine64)
# CPack's .deb takes its dependencies from dpkg-shlibdeps, and finds the
# programs to look at with file.
dist=("${native[@]}" "${windows[@]}" dpkg-dev file)
fuzz=(cmake make clang libclang-rt-dev)

case "${1:-}" in
  native) want=("${native[@]}") ;;
  unit) want=("${unit[@]}") ;;
  e2e) want=("${e2e[@]}") ;;
  dist) want=("${dist[@]}") ;;
  fuzz) want=("${fuzz[@]}") ;;
  test) want=("${e2e[@]}" "${dist[@]}" "${fuzz[@]}" "${wine[@]}" lintian) ;;
  bench) want=("${unit[@]}" "${windows[@]}" "${wine[@]}" python3) ;;
  clipboards) want=(xsel xclip) ;;
  *) echo "usage: $0 native|unit|e2e|dist|fuzz|test|bench|clipboards" >&2; exit 2 ;;
esac

# Each package once, in the order first named: the lists share the build.
declare -A named=()
unique=()
for p in "${want[@]}"; do
  [ -n "${named[$p]:-}" ] && continue
  named[$p]=1
  unique+=("$p")
done
want=("${unique[@]}")

# PowerShell 7, for the shell tests: a .NET global tool, which needs the
# .NET SDK (dotnet), not a Debian package. Without dotnet those tests are
# skipped, and fail when CI=true (CI runs every test).
install_pwsh() {
  { command -v pwsh || command -v "$HOME/.dotnet/tools/pwsh"; } >/dev/null 2>&1 && return 0
  if ! command -v dotnet >/dev/null 2>&1; then
    if [ "${CI:-}" = true ]; then
      echo "No dotnet (the .NET SDK): the PowerShell tests will fail, as CI=true fails a skipped shell" >&2
    else
      echo "No dotnet (the .NET SDK): the PowerShell tests will be skipped" >&2
    fi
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
echo "Installing ${missing[*]} (apt-get update, then apt-get install)" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q >/dev/null
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
