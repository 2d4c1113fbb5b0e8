#!/usr/bin/env bash
# tools/deps.sh on this machine and on a machine with almost nothing: what it
# finds, the packages it names for each system, and that a user who is not
# root is told how to install them instead of being stopped by a check that
# only Debian has.
set -euo pipefail
source "$1/tools/deps.sh"
QUILLOG_CALLER=deps-test
failures=0
check() {  # name, got, want
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  got:  %s\n  want: %s\n' "$1" "$2" "$3" >&2
        failures=$((failures + 1))
    fi
}

# Here the build was configured, so everything it needs is found.
check "build needs found here" "$(quillog_lacking "${QUILLOG_BUILD_NEEDS[@]}" | tr '\n' ' ')" ""

# A PATH with a shell and the text tools only: no CMake, no compiler, no
# package manager.
bare="$(mktemp -d)"
trap 'rm -rf "$bare"' EXIT
for tool in bash sh cat grep sed tr mktemp rm id; do
    ln -s "$(command -v "$tool")" "$bare/$tool"
done
lacking="$(PATH="$bare" quillog_lacking cmake make c++20 zlib man gzip-zstd-bzip2-xz | tr '\n' ' ')"
check "nothing found on a bare PATH" "$lacking" "cmake make c++20 zlib man gzip-zstd-bzip2-xz "
check "no package manager" "$(PATH="$bare" quillog_family)" "-1"

# As a user without root on Debian: the packages of all three systems and the
# command that installs them; the caller decides whether to stop.
id() { echo 1000; }
quillog_family() { echo 0; }
said="$(PATH="$bare"; quillog_lacking() { echo zlib; echo libfuzzer; }; quillog_need zlib libfuzzer 2>&1)" && status=0 || status=$?
check "status when missing" "$status" "1"
check "named for three systems" "$said" "deps-test: missing: zlib libfuzzer
  Debian/Ubuntu: zlib1g-dev clang libclang-rt-dev
  Fedora:        zlib-devel clang compiler-rt
  Arch:          zlib clang compiler-rt
  Install them as root: apt-get install zlib1g-dev clang libclang-rt-dev"

[ "$failures" -eq 0 ] && echo "deps.sh: all checks passed"
exit "$failures"
