# Sourced by ./run and ./test: makes sure the Debian packages named in "$@" are
# installed. As root it installs what is missing with apt-get, asking nothing
# and printing the packages it sets up; otherwise it names the packages and
# stops.
quillog_need_packages() {
    local missing=() pkg status=0
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        # apt-get's own lines, kept to the packages it sets up and its errors.
        { apt-get update -qq &&
              apt-get install -y -q --no-install-recommends -o Dpkg::Use-Pty=0 \
                  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
        } > >(grep --line-buffered -E '^(Setting up |E: |W: )' || true) 2>&1 || status=$?
        wait $! 2>/dev/null || true
        if [ "$status" -ne 0 ]; then
            echo "error: apt-get could not install: ${missing[*]}" >&2
            exit 1
        fi
    else
        echo "error: these Debian packages are missing: ${missing[*]}" >&2
        echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

QUILLOG_BUILD_PACKAGES=(cmake make g++ pkg-config libncurses-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev)
QUILLOG_TEST_PACKAGES=(gzip zstd libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev clang libclang-rt-14-dev
                       nlohmann-json3-dev man-db)
