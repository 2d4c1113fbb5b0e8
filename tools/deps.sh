# Sourced by ./run and ./test: finds out what the build (and the tests) need
# that this machine lacks, by asking CMake, pkg-config and the shell what
# they can find, not by package names. What is missing is named with its
# Debian, Fedora and Arch packages. As root, with apt-get, dnf or pacman, it
# is installed, after a line saying so; otherwise the caller stops when the
# build cannot go on without it.

# NAME -> "Debian packages|Fedora packages|Arch packages"
declare -A QUILLOG_PACKAGES=(
    [cmake]="cmake|cmake|cmake"
    [make]="make|make|make"
    [c++20]="g++|gcc-c++|gcc"
    [pkg-config]="pkg-config|pkgconf-pkg-config|pkgconf"
    [ncursesw]="libncurses-dev|ncurses-devel|ncurses"
    [zlib]="zlib1g-dev|zlib-devel|zlib"
    [bzip2]="libbz2-dev|bzip2-devel|bzip2"
    [lzma]="liblzma-dev|xz-devel|xz"
    [zstd]="libzstd-dev|libzstd-devel|zstd"
    [gtest]="libgtest-dev libgmock-dev|gtest-devel gmock-devel|gtest"
    [benchmark]="libbenchmark-dev|google-benchmark-devel|benchmark"
    [vterm]="libvterm-dev|libvterm-devel|libvterm"
    [nlohmann-json]="nlohmann-json3-dev|json-devel|nlohmann-json"
    [libfuzzer]="clang libclang-rt-dev|clang compiler-rt|clang compiler-rt"
    [man]="man-db|man-db|man-db"
    [clang-format]="clang-format|clang-tools-extra|clang"
    [gzip-zstd-bzip2-xz]="gzip zstd bzip2 xz-utils|gzip zstd bzip2 xz|gzip zstd bzip2 xz"
)
QUILLOG_BUILD_NEEDS=(cmake make c++20 pkg-config ncursesw zlib bzip2 lzma zstd)
QUILLOG_TEST_NEEDS=(gtest benchmark vterm nlohmann-json libfuzzer man clang-format gzip-zstd-bzip2-xz)

# Prints the names in "$@" that are not found here, one a line.
quillog_lacking() {
    local here_dir want name probe_out tmp
    here_dir="$(cd "${BASH_SOURCE[0]%/*}" && pwd)"
    local -A lack=()
    for want in "$@"; do
        case "$want" in
            cmake) command -v cmake >/dev/null 2>&1 || lack[cmake]=1 ;;
            make) command -v make >/dev/null 2>&1 || lack[make]=1 ;;
            man) command -v man >/dev/null 2>&1 || lack[man]=1 ;;
            clang-format) command -v clang-format >/dev/null 2>&1 || lack[clang-format]=1 ;;
            gzip-zstd-bzip2-xz)
                for name in gzip zstd bzip2 xz; do
                    command -v "$name" >/dev/null 2>&1 || lack[gzip-zstd-bzip2-xz]=1
                done ;;
            libfuzzer)
                tmp="$(mktemp -d)"
                printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
                    'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' > "$tmp/probe.cpp"
                command -v clang++ >/dev/null 2>&1 &&
                    clang++ -fsanitize=fuzzer,address,undefined "$tmp/probe.cpp" -o "$tmp/probe" >/dev/null 2>&1 ||
                    lack[libfuzzer]=1
                rm -rf "$tmp" ;;
        esac
    done
    # The libraries and the compiler, as the build's own finders see them.
    if command -v cmake >/dev/null 2>&1; then
        tmp="$(mktemp -d)"
        if probe_out="$(cmake -S "$here_dir/probe" -B "$tmp" 2>&1)"; then
            for want in "$@"; do
                grep -qx -- "-- quillog-probe: lack $want" <<<"$probe_out" && lack[$want]=1
            done
        else
            # No working C++ compiler: the probe could not even start.
            for want in "$@"; do [ "$want" = c++20 ] && lack[c++20]=1; done
        fi
        rm -rf "$tmp"
    else
        for want in "$@"; do
            case "$want" in c++20 | pkg-config | ncursesw | zlib | bzip2 | lzma | zstd | gtest | benchmark | vterm | nlohmann-json)
                lack[$want]=1 ;; # not known without CMake: named to be safe
            esac
        done
    fi
    for want in "$@"; do [ -n "${lack[$want]:-}" ] && echo "$want"; done
    return 0
}

# Which package column this system uses: 0 Debian, 1 Fedora, 2 Arch; -1 other.
quillog_family() {
    if command -v apt-get >/dev/null 2>&1; then echo 0
    elif command -v dnf >/dev/null 2>&1; then echo 1
    elif command -v pacman >/dev/null 2>&1; then echo 2
    else echo -1
    fi
}

# The packages of column $1 for the names in "$@" after it.
quillog_packages_of() {
    local column="$1" name
    shift
    local -a out=()
    for name in "$@"; do
        IFS='|' read -r -a cols <<<"${QUILLOG_PACKAGES[$name]}"
        out+=(${cols[$column]})
    done
    echo "${out[*]}"
}

# Installs the packages for the names in "$@" with the system's package
# manager; returns non-zero when it could not.
quillog_install() {
    local family packages
    family="$(quillog_family)"
    packages="$(quillog_packages_of "$family" "$@")"
    echo "$QUILLOG_CALLER: installing what is missing: $packages"
    case "$family" in
        0)
            export DEBIAN_FRONTEND=noninteractive
            # apt-get's own lines, kept to the packages it sets up and its errors.
            local status=0
            { apt-get update -qq &&
                  apt-get install -y -q --no-install-recommends -o Dpkg::Use-Pty=0 \
                      -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold $packages
            } > >(grep --line-buffered -E '^(Setting up |E: |W: )' || true) 2>&1 || status=$?
            wait $! 2>/dev/null || true
            return "$status" ;;
        1) dnf install -y -q $packages ;;
        2) pacman -S --needed --noconfirm $packages ;;
    esac
}

# Says what is missing of the names in "$@" and installs it when it can.
# Returns 0 when nothing is missing (any more), 1 otherwise.
quillog_need() {
    local -a missing
    mapfile -t missing < <(quillog_lacking "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    local family
    family="$(quillog_family)"
    if [ "$(id -u)" -eq 0 ] && [ "$family" -ge 0 ]; then
        if quillog_install "${missing[@]}"; then
            mapfile -t missing < <(quillog_lacking "$@")
            [ ${#missing[@]} -eq 0 ] && return 0
        fi
    fi
    {
        echo "$QUILLOG_CALLER: missing: ${missing[*]}"
        echo "  Debian/Ubuntu: $(quillog_packages_of 0 "${missing[@]}")"
        echo "  Fedora:        $(quillog_packages_of 1 "${missing[@]}")"
        echo "  Arch:          $(quillog_packages_of 2 "${missing[@]}")"
        if [ "$(id -u)" -ne 0 ] && [ "$family" -ge 0 ]; then
            local how=("apt-get install" "dnf install" "pacman -S")
            local as="as root:"
            command -v sudo >/dev/null 2>&1 && as="with sudo: sudo"
            echo "  Install them $as ${how[$family]} $(quillog_packages_of "$family" "${missing[@]}")"
        fi
    } >&2
    return 1
}
