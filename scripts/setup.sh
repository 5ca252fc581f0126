#!/usr/bin/env bash
# Installs the Debian packages qorn needs, when missing. Runs apt-get as root; otherwise
# prints the command to run.
# Usage: scripts/setup.sh [build|all]
#   build: what a plain build of the library and the tool needs (cmake, a compiler, the
#          tool's libraries, help2man for its man page);
#   all (the default): that, plus what the two commands of the README add: the 32-bit
#          build, Google Test and Benchmark, Valgrind, qemu, clang for the fuzzers, libnoise.
set -euo pipefail
mode=${1:-all}

packages=(
  cmake make g++ help2man
  libembree-dev libpng-dev libjpeg-dev libopenexr-dev libcli11-dev libtinygltf-dev lib3mf-dev
)
case "$mode" in
  build) ;;
  all)
    packages+=(
      g++-multilib python3 pkgconf
      googletest libgtest-dev libbenchmark-dev
      libnoise-dev
      valgrind libc6-dbg:i386
      qemu-user
      clang-14 libclang-rt-14-dev
    ) ;;
  *) echo "usage: $0 [build|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# 32-bit packages (valgrind needs the 32-bit C library's symbols) come from the i386
# architecture.
need_i386=0
[ "$mode" = all ] && ! dpkg --print-foreign-architectures | grep -qx i386 && need_i386=1

if [ "$(id -u)" -ne 0 ]; then
  echo "qorn: missing Debian packages; as root run:" >&2
  [ $need_i386 -eq 1 ] && echo "  dpkg --add-architecture i386" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "qorn: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
[ $need_i386 -eq 1 ] && dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
