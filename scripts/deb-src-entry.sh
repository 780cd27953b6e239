#!/usr/bin/env bash
# Prints a deb-src entry (of the .sources form) for the Debian or Ubuntu
# archive that the machine's apt takes its packages from, made from
# whichever form its entries have: .sources files (Debian's debian.sources,
# Ubuntu's ubuntu.sources) or the one-line `deb` lines of sources.list and
# sources.list.d/*.list. Only entries of the distribution's own archive
# count (their URI ends in debian, debian-security, ubuntu or ubuntu-ports),
# and only their main component: a third-party archive seldom carries
# sources, and apt-get update fails on one that does not. When none is
# found it says which file to add and what to put in it, and exits 1.
#   scripts/deb-src-entry.sh [APT OPTIONS...]   e.g. -o Dir::Etc=/tmp/apt
set -euo pipefail

list= parts=
eval "$(apt-config "$@" shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
parts=${parts%/}

files=()
[ -f "$list" ] && files+=("$list")
for f in "$parts"/*.list "$parts"/*.sources; do
  [ -f "$f" ] && files+=("$f")
done

entry=""
if [ ${#files[@]} -gt 0 ]; then
  entry=$(awk '
    function official(uri) {
      return uri ~ /\/(debian|debian-security|ubuntu|ubuntu-ports)(\.list)?\/?$/
    }
    function has(words, word,   n, i, w) {
      n = split(words, w, /[ \t]+/)
      for (i = 1; i <= n; i++) if (w[i] == word) return 1
      return 0
    }
    function put(uris, suites, signed) {
      if (printed) print ""
      printed = 1
      print "Types: deb-src"
      print "URIs: " uris
      print "Suites: " suites
      print "Components: main"
      if (signed ~ /^\n/) print "Signed-By:" signed
      else if (signed != "") print "Signed-By: " signed
    }
    # A stanza of a .sources file, once it is whole.
    function stanza(   n, i, u, uris) {
      if (("types" in f) && has(f["types"], "deb") && tolower(f["enabled"]) != "no" &&
          has(f["components"], "main")) {
        n = split(f["uris"], u, /[ \t]+/)
        uris = ""
        for (i = 1; i <= n; i++)
          if (u[i] != "" && official(u[i])) uris = uris (uris == "" ? "" : " ") u[i]
        if (uris != "") put(uris, f["suites"], f["signed-by"])
      }
      delete f
      last = ""
    }
    FNR == 1 { if (deb822) stanza(); deb822 = FILENAME ~ /\.sources$/ }
    deb822 && /^#/ { next }
    deb822 && /^[ \t]*$/ { stanza(); next }
    deb822 && /^[ \t]/ {
      # a continuation line (a Signed-By key block): kept as it is
      if (last != "") f[last] = f[last] "\n" $0
      next
    }
    deb822 {
      colon = index($0, ":")
      if (colon == 0) next
      last = tolower(substr($0, 1, colon - 1))
      value = substr($0, colon + 1)
      sub(/^[ \t]+/, "", value)
      sub(/[ \t]+$/, "", value)
      f[last] = value
      next
    }
    # A one-line entry: deb [options] uri suite component...
    {
      line = $0
      sub(/#.*/, "", line)
      n = split(line, w, /[ \t]+/)
      i = 1
      if (w[i] == "") i++
      if (w[i] != "deb") next
      i++
      signed = ""
      if (substr(w[i], 1, 1) == "[") {
        options = ""
        while (i <= n) {
          options = options " " w[i]
          if (w[i] ~ /\]$/) { i++; break }
          i++
        }
        gsub(/[\[\]]/, " ", options)
        if (match(options, /signed-by=[^ ]+/))
          signed = substr(options, RSTART + 10, RLENGTH - 10)
      }
      uri = w[i]; suite = w[i + 1]
      main = 0
      for (j = i + 2; j <= n; j++) if (w[j] == "main") main = 1
      if (main && official(uri)) put(uri, suite, signed)
    }
    END { if (deb822) stanza() }
  ' "${files[@]}")
fi

if [ -n "$entry" ]; then
  printf '%s\n' "$entry"
  exit 0
fi

# None: say what to add, for the system that this is.
id=debian codename=stable
if [ -r /etc/os-release ]; then
  id=$(. /etc/os-release && echo "${ID:-debian}")
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-stable}")
fi
uri=http://deb.debian.org/debian
[ "$id" = ubuntu ] && uri=http://archive.ubuntu.com/ubuntu
{
  echo "No entry of Debian's or Ubuntu's own archive in $list or in $parts/*.list or"
  echo "$parts/*.sources to make a deb-src entry from. Add $parts/zv-deb-src.sources"
  echo "holding these lines (with your mirror's address if you use one), then run"
  echo "apt-get update:"
  echo
  echo "Types: deb-src"
  echo "URIs: $uri"
  echo "Suites: $codename"
  echo "Components: main"
} >&2
exit 1
