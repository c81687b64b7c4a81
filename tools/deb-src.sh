#!/usr/bin/env bash
# Makes Debian's source packages reachable through apt, for the build
# scripts that build libraries from them (tools/build-web.sh,
# tools/build-windows.sh): where apt cannot yet give PACKAGE's source, a
# deb-src entry for the suites the machine already uses, checked against
# the archive's signed index, and apt's lists updated.
# usage: tools/deb-src.sh PACKAGE CALLER   (CALLER names the script in its line)
set -euo pipefail
package=${1:?usage: tools/deb-src.sh PACKAGE CALLER}
caller=${2:-deb-src}

apt-get source --print-uris "$package" >/dev/null 2>&1 && exit 0
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
list=/etc/apt/sources.list.d/vornikalo-deb-src.sources
echo "$caller: adding Debian's source packages to apt ($list)"
printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
  "Suites: $(. /etc/os-release && echo "$VERSION_CODENAME $VERSION_CODENAME-updates")" \
  "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
  "${sudo[@]}" tee "$list" >/dev/null
"${sudo[@]}" apt-get update -qq
