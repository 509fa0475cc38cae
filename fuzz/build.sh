#!/bin/sh
# Builds the libFuzzer targets with clang: the project's libraries are built
# with coverage instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer
# in their own build directory, and each fuzz/<target>.cpp is linked against
# them as <build>/fuzz_<target>.
#
# Usage: fuzz/build.sh [build-dir] [target...]   (default build/fuzz, all targets)
# Run from an empty directory (external entities are read relative to it),
# with a scratch corpus directory first; new inputs go there, and only small
# minimised reproducers of fixed faults are copied into fuzz/corpus/<target>:
#   build/fuzz/fuzz_convert -max_len=65536 -rss_limit_mb=2048 -timeout=25 \
#       -dict=fuzz/svg.dict /tmp/work-corpus fuzz/corpus/convert
# Dictionaries: svg.dict (convert, convert_oom, readers), xml.dict (xml).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/fuzz}
[ $# -gt 0 ] && shift
targets=${*:-$(cd "$root/fuzz" && ls *.cpp | sed 's/\.cpp$//')}

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
flags="-g -O1 -fsanitize=fuzzer-no-link $sanitize"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOTCAST_TESTS=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target plotcast_command

# Upper layers first: each static library only calls the ones after it.
libs="plotcast_command drawlet xml_builder dom intern utf8 memory"
link=""
for lib in $libs; do
    link="$link $build/lib$lib.a"
done

for target in $targets; do
    echo "fuzz_$target"
    # A target that checks the written drawing uses the test tree's DR2D decoder.
    extra=""
    if grep -q 'support/dr2d_decoder.h' "$root/fuzz/$target.cpp"; then
        extra="$root/tests/support/dr2d_decoder.cpp"
    fi
    clang++ -std=c++20 -Wall -Wextra -ffp-contract=off -g -O1 -fsanitize=fuzzer $sanitize \
        -I"$root" -I"$root/dom/include" -I"$root/tests" "$root/fuzz/$target.cpp" $extra $link -lexpat \
        -o "$build/fuzz_$target"
done
