# Shared by scripts/start and scripts/test: installs the Debian packages the project needs.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The packages of scripts/packages.txt that building and running need ("start"), or those and
# what testing needs as well ("test").
wanted_packages() {
    local line in_test=false
    while IFS= read -r line || [ -n "$line" ]; do
        line=${line%%#*}
        line=${line//[[:space:]]/}
        [ -z "$line" ] && continue
        if [ "$line" = "[test]" ]; then
            in_test=true
        elif [ "$1" = test ] || [ "$in_test" = false ]; then
            echo "$line"
        fi
    done <"$top/scripts/packages.txt"
}

install_packages() {
    local p missing=()
    for p in $(wanted_packages "$1"); do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local command="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing Debian packages: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        {
            echo "Nothing was installed: only root can install the Debian packages that are missing:"
            echo "  ${missing[*]}"
            echo "Run this once as root, then scripts/$(basename "$0") again:"
            echo "  sudo sh -c '$command'"
            echo "or, where there is no sudo (it asks for root's password):"
            echo "  su -c '$command'"
        } >&2
        exit 1
    fi
}

cpu_count() { nproc 2>/dev/null || echo 2; }
