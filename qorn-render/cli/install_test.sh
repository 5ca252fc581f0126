#!/usr/bin/env bash
# The installed layout, used as a third party would: `cmake --install --strip` into a
# fresh prefix; the installed tool, man page, completion, CMake package and pkg-config
# file; the example shader library built from its installed source; and the README's
# shader library (its CMakeLists.txt, my_shaders.cpp and my_shaders.mi, copied out of the
# README as they stand) built against the install, installed beside qorn.so and rendered
# with; the README's minimal client compiled with the pkg-config flags.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR [CXX_FLAGS]
set -euo pipefail
build=$1 source=$2 flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
passed=0
fail() { echo "FAIL: $*"; exit 1; }
ok() { passed=$((passed + 1)); }

cmake --install "$build" --prefix "$prefix" --strip > /dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
case "$libdir" in lib/*-linux-gnu) ;; *) fail "the library folder is $libdir, not lib/<multiarch>" ;; esac
for f in bin/qorn-render "$libdir/qorn.so" "$libdir/libqorn_host_services.so" "$libdir/qorn_cells.so" \
         share/qorn/qorn.mi share/qorn/qorn_cells.mi share/qorn/examples/cellshader/qorn_cells.cpp \
         include/qorn/mrWorley.h include/qorn/mrmax.h include/qorn/mi_interface.h \
         "$libdir/cmake/qorn/qornConfig.cmake" "$libdir/cmake/qorn/qornConfigVersion.cmake" \
         "$libdir/pkgconfig/qorn.pc" share/man/man1/qorn-render.1 share/bash-completion/completions/qorn-render; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
ok
render=$prefix/bin/qorn-render
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "$("$render" --version)" = "qorn-render $version" ] || fail "--version says '$("$render" --version)'"
bash -n "$prefix/share/bash-completion/completions/qorn-render" || fail "the completion is not bash"
grep -q 'RENDER SUBCOMMAND' "$prefix/share/man/man1/qorn-render.1" || fail "the man page lacks the render options"
! grep -q "$build" "$prefix/share/man/man1/qorn-render.1" || fail "the man page names the build folder"
ok

# pkg-config: the flags compile the README's minimal client, the declaration is there.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ -f "$(pkg-config --variable=declaration qorn)" ] || fail "pkg-config's declaration is not a file"
[ "$(pkg-config --modversion qorn)" = "$version" ] || fail "pkg-config's version"
awk '/^```c\+\+$/ {on = 1; next} /^```$/ {on = 0} on' "$source/README.md" > "$work/client.cpp"
# shellcheck disable=SC2046
g++ -std=c++17 -Wall -Wextra -Werror $flags $(pkg-config --cflags qorn) -c "$work/client.cpp" -o "$work/client.o" ||
  fail "the README's minimal client does not compile with pkg-config's flags"
ok

# The example library from its installed source, rendered with by the installed tool,
# from another folder, with nothing of the build tree on any path.
cells_src=$prefix/share/qorn/examples/cellshader
cmake -S "$cells_src" -B "$work/cells" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror $flags" > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the example does not configure against the install"; }
cmake --build "$work/cells" > "$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the example does not build"; }
readelf -d "$work/cells/qorn_cells.so" | grep -q 'NEEDED.*\[qorn.so\]' || fail "qorn_cells.so does not link qorn.so"
(cd "$work" && env -u LD_LIBRARY_PATH "$render" render -W 16 -H 12 -s 1 \
  --connect "fill_color=$work/cells/qorn_cells.so" -o "$work/x.png" 2> "$work/stderr") ||
  { cat "$work/stderr"; fail "cannot render with the installed plug-ins"; }
grep -q ', [1-9][0-9]* connected' "$work/stderr" || { cat "$work/stderr"; fail "the cell shader never ran"; }
(cd "$work" && env -u LD_LIBRARY_PATH "$render" render -W 16 -H 12 -s 1 -q \
  --connect "fill_color=$prefix/$libdir/qorn_cells.so" -o "$work/y.png") || fail "the installed qorn_cells.so"
ok

# The README's shader library, as it stands.
client=$work/my_shaders
mkdir -p "$client"
awk '/^```cmake$/ {on = 1; next} /^```$/ {on = 0} on' "$source/README.md" > "$client/CMakeLists.txt"
awk '/^```cpp$/ {on = 1; next} /^```$/ {on = 0} on' "$source/README.md" > "$client/my_shaders.cpp"
awk '/^```mi$/ {on = 1; next} /^```$/ {on = 0} on' "$source/README.md" > "$client/my_shaders.mi"
for f in CMakeLists.txt my_shaders.cpp my_shaders.mi; do [ -s "$client/$f" ] || fail "no $f in the README"; done
{ cmake -S "$client" -B "$work/my_build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror $flags" &&
  cmake --build "$work/my_build" && cmake --install "$work/my_build" --prefix "$prefix"; } > "$work/client.log" 2>&1 ||
  { cat "$work/client.log"; fail "the README's shader library does not build and install"; }
lib=$prefix/$libdir/my_shaders.so
[ -f "$lib" ] && [ -f "$prefix/$libdir/my_shaders.mi" ] || fail "my_shaders.so and .mi are not installed beside qorn.so"
runpath=$(readelf -d "$lib" | sed -n 's/.*\(RUNPATH\|RPATH\).*\[\(.*\)\]/\2/p')
[ "$runpath" = '$ORIGIN' ] || fail "the installed my_shaders.so has run path '$runpath', not \$ORIGIN"
"$render" info "$lib" > "$work/info" || fail "info of my_shaders.so"
grep -q 'color my_cells, version 1, 3 parameters in 36 bytes' "$work/info" || { cat "$work/info"; fail "info of my_cells"; }
(cd "$work" && env -u LD_LIBRARY_PATH "$render" render -W 24 -H 16 -s 1 --connect "fill_color=$lib" \
  --set fill_color.scale=3 -o "$work/my.png" 2> "$work/stderr") || { cat "$work/stderr"; fail "cannot render with my_shaders.so"; }
grep -q ', [1-9][0-9]* connected' "$work/stderr" || { cat "$work/stderr"; fail "my_cells never ran"; }
ok
echo "$passed passed, 0 failed"
