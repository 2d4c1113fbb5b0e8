# Sourced by ./run and ./test: makes sure the Debian packages named in "$@" are
# installed. As root it installs what is missing with apt-get; otherwise it
# names the packages and stops.
quillog_need_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || {
            echo "error: apt-get could not install: ${missing[*]}" >&2
            exit 1
        }
    else
        echo "error: these Debian packages are missing: ${missing[*]}" >&2
        echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

QUILLOG_BUILD_PACKAGES=(cmake make g++ pkg-config libncurses-dev)
QUILLOG_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev clang libclang-rt-14-dev
                       nlohmann-json3-dev man-db)
