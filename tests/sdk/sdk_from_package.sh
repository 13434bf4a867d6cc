#!/usr/bin/env bash
# The SDK of the Windows package on its own, as an extension writer meets it: the package made
# and unpacked into an empty directory; a plug-in written in C built from sdk\ with the C
# compiler; the sample built with its own CMakeLists.txt and with README.txt's one-line command;
# all three loaded by the package's vexoio.exe under wine against its simulator, and their calls
# seen in the log, up to the boards' answers to their messages.
#   sdk_from_package.sh BUILD_DIR SOURCE_DIR WINE_PREFIX C_COMPILER CXX_COMPILER
set -euo pipefail
build=$1 source=$2 prefix=$3 cc=$4 cxx=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/sdk_from_package.XXXXXX")
program=
cleanup() {
  [[ -n $program ]] && kill "$program" 2>/dev/null
  [[ -n ${KEEP_WORK:-} ]] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  [[ -f $work/console.txt ]] && { echo "--- console:" >&2; tail -n 60 "$work/console.txt" >&2; }
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.txt" 2>&1 || { cat "$work/cpack.txt" >&2; fail "no package"; }
packages=("$work"/cpack/*.zip)
[[ ${#packages[@]} == 1 && -f ${packages[0]} ]] || fail "not one ZIP: ${packages[*]}"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "${packages[0]}")
tops=("$work"/unpacked/*/)
[[ ${#tops[@]} == 1 ]] || fail "not one top directory in the ZIP"
top=${tops[0]%/}
cd "$top"

# The guide speaks of the package, not of the source tree, and of Windows commands.
for tree_word in "examples/sample_extension" "bin/" "common/include" "docs/" "tests/" "mkdir -p" "cp "; do
  ! grep -qF -- "$tree_word" sdk/extensions.txt || fail "sdk/extensions.txt speaks of '$tree_word'"
done
for named in sdk/include/common/ext_ioctl.h sdk/include/common/ext_message.h sdk/sample_extension/CMakeLists.txt \
             examples/SampleExt.dll vexoio.exe simulator/VEXO.dll; do
  [[ -f $named ]] || fail "the package lacks $named"
done

# Every header of the SDK on its own, in strict C99 and C++.
for header in sdk/include/common/*.h; do
  printf '#include "common/%s"\nint header_checked;\n' "$(basename "$header")" >"$work/header.c"
  "$cc" -std=c99 -pedantic -Wall -Wextra -Werror -Isdk/include -c "$work/header.c" -o "$work/header.o" \
    || fail "$header is no C99"
  "$cxx" -std=c++11 -pedantic -Wall -Wextra -Werror -Isdk/include -x c++ -c "$work/header.c" -o "$work/header.o" \
    || fail "$header is no C++"
done

# The extensions under test, and no other: the calibration plug-in would open its dialog.
rm -f vexoextdlls/*.dll
"$cc" -std=c99 -Wall -Wextra -Werror -shared -static -Isdk/include -o vexoextdlls/CExt.dll \
  "$source/tests/sdk/c_extension.c" sdk/sample_extension/exports.def || fail "the C plug-in does not build"

cmake -S sdk/sample_extension -B "$work/sample" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_CXX_COMPILER="$cxx" >"$work/sample.txt" 2>&1 || { cat "$work/sample.txt" >&2; fail "the sample does not configure"; }
cmake --build "$work/sample" >>"$work/sample.txt" 2>&1 || { cat "$work/sample.txt" >&2; fail "the sample does not build"; }
cp "$work/sample/SampleExt.dll" vexoextdlls/SampleExt.dll

# README.txt's command, as it stands but for the directory separators.
one_line=$(tr -d '\r' <README.txt | grep -E '^ *i686-w64-mingw32-g\+\+ ' | tr '\\' '/')
[[ -n $one_line && $(wc -l <<<"$one_line") == 1 ]] || fail "README.txt has not one compiler command"
read -ra words <<<"$one_line"
words[0]=$cxx
"${words[@]}" || fail "README.txt's command fails: $one_line"
mv SampleExt.dll vexoextdlls/OneLine.dll

# The package's program with its simulator; Escape ends it once every answer has come.
mkdir run
mkfifo "$work/keys"
(cd run && exec "$source/scripts/wine-run" "$prefix" ../vexoio.exe 'dll=..\simulator\VEXO.dll' \
   'image=..\firmware\vexo_demo.img' <"$work/keys" >"$work/console.txt" 2>&1) &
program=$!
exec 3>"$work/keys"
answers=("Host says: hello from C" "Host says: hello from the sample extension")
for _ in $(seq 1200); do
  all=1
  for answer in "${answers[@]}"; do grep -qaF "$answer" "$work/console.txt" || all=0; done
  [[ $all == 1 ]] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
printf '\033' >&3
for _ in $(seq 600); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
exec 3>&-
if kill -0 "$program" 2>/dev/null; then fail "vexoio.exe did not end at Escape"; fi
wait "$program" || fail "vexoio.exe ended with $?"
program=

expected=(
  "ExtDLL: Success load and create 'CExt.dll' [1.0.00.0002]"
  "ExtDLL: Success load and create 'OneLine.dll' [1.0.00.0001]"
  "ExtDLL: Success load and create 'SampleExt.dll' [1.0.00.0001]"
  "CExt.dll: created"
  "CExt.dll: board 0 connected"
  "CExt.dll: greeting for board 0: pAppIOCtl 0"
  "CExt.dll: destroyed after "
  "OneLine.dll: board 0 connected"
  "OneLine.dll: destroyed"
  "SampleExt.dll: board 0 connected"
  "SampleExt.dll: destroyed"
  "${answers[@]}"
)
for line in "${expected[@]}"; do
  grep -qaF -- "$line" "$work/console.txt" || fail "no line '$line'"
done
offered=$(grep -aoE "CExt.dll: destroyed after [0-9]+ offered" "$work/console.txt" | grep -oE "[0-9]+")
[[ $offered -gt 0 ]] || fail "the C plug-in was offered no message"
echo "passed: the C plug-in, the sample by its CMakeLists.txt and by README.txt's command, from the package alone"
