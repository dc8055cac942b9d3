#!/usr/bin/env bash
# How a build gets its WebView2 loader: scripts/fetch-loader (download
# failure, a good package, a package with other bytes, a package without the
# DLL), scripts/internal/choose-loader (what scripts/build embeds, fetching once when
# nothing is there) and the build's check of ZOLVA_LOADER_IMAGE.
#   loader_build_test.sh SOURCE WORKDIR MICROSOFT_LOADER
set -uo pipefail
src=$1 work=$2 loader=$3
rm -rf "$work" && mkdir -p "$work"
passed=0 failed=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}
# CMake wraps its messages: lines are joined before looking.
has() { tr -s " \n" "  " <"$1" | grep -q -- "$2"; }
is_text() { [ "$(cat "$1")" = "$2" ]; }
empty_dir() { [ -z "$(ls -A "$1" 2>/dev/null)" ]; }

zip_with() {  # zip_with PACKAGE ENTRY FILE
  python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], "w"); z.write(sys.argv[3], sys.argv[2]); z.close()' "$@"
}

# No network here (and none on CI): the failure is clear and changes nothing.
ZOLVA_CACHE_DIR=$work/cache-down ZOLVA_NUGET_URL=http://127.0.0.1:9/package \
  "$src/scripts/fetch-loader" >"$work/down.txt" 2>&1
check "download failure exits non-zero" [ $? -ne 0 ]
check "download failure is explained" has "$work/down.txt" "could not download Microsoft.Web.WebView2 1.0.1418.22"
check "download failure keeps nothing" empty_dir "$work/cache-down"

zip_with "$work/other.nupkg" build/native/x64/WebView2Loader.dll "$src/README.md"
ZOLVA_CACHE_DIR=$work/cache-other "$src/scripts/fetch-loader" --package "$work/other.nupkg" >"$work/other.txt" 2>&1
check "other bytes are refused" [ $? -ne 0 ]
check "other bytes are named" has "$work/other.txt" "not the pinned 4a2fabb4c19ae3a505b0536f2b5b0d5176ff36abd617898ca0d547f6b82cfd58"
check "other bytes are not kept" empty_dir "$work/cache-other"
ZOLVA_CACHE_DIR=$work/cache-other "$src/scripts/fetch-loader" --cached >/dev/null 2>&1
check "nothing cached after a refusal" [ $? -ne 0 ]

zip_with "$work/wrong-place.nupkg" build/native/x86/WebView2Loader.dll "$src/README.md"
ZOLVA_CACHE_DIR=$work/cache-place "$src/scripts/fetch-loader" --package "$work/wrong-place.nupkg" >"$work/place.txt" 2>&1
check "package without the x64 loader is refused" [ $? -ne 0 ]
check "missing entry is named" has "$work/place.txt" "build/native/x64/WebView2Loader.dll"

# The build's check of the setting (configuration only).
configure() {  # configure NAME IMAGE
  cmake -S "$src" -B "$work/$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
    -DZOLVA_DIST_DIR="$work/$1-dist" -DZOLVA_LOADER_IMAGE="$2" >"$work/$1.txt" 2>&1
}
configure missing "$work/no-such.dll"
check "a setting naming no file stops the build" [ $? -ne 0 ]
check "and says so" has "$work/missing.txt" "can't be built into Zolva.exe: .*no-such.dll: no such file"
configure not-dll "$work/other.nupkg"
check "a file that is not a DLL stops the build" [ $? -ne 0 ]
check "and says so" has "$work/not-dll.txt" "not a Windows executable image"
python3 "$src/fuzz/make_shared_thunk_lists.py" "$work/shared-thunks.dll"
started=$(date +%s)
configure shared-thunks "$work/shared-thunks.dll"
check "a loader whose import descriptors share a thunk list stops the build" [ $? -ne 0 ]
check "at once" [ $(($(date +%s) - started)) -lt 30 ]
check "and says why" has "$work/shared-thunks.txt" "import descriptors share a thunk list (at RVA 0x1300)"

if [ -f "$loader" ]; then
  zip_with "$work/good.nupkg" build/native/x64/WebView2Loader.dll "$loader"
  ZOLVA_CACHE_DIR=$work/cache "$src/scripts/fetch-loader" --package "$work/good.nupkg" >"$work/good.txt" 2>&1
  check "the pinned loader is accepted" [ $? -eq 0 ]
  check "and kept in the cache" cmp -s "$loader" "$work/cache/WebView2Loader-1.0.1418.22.dll"
  check "where the build finds it" [ "$(ZOLVA_CACHE_DIR=$work/cache "$src/scripts/fetch-loader" --cached)" = \
    "$work/cache/WebView2Loader-1.0.1418.22.dll" ]
  configure same "$loader"
  check "the loader is named with version and hash" is_text "$work/same/loader-image.txt" \
    "Zolva.exe embeds WebView2Loader.dll 1.0.1418.22, SHA-256 4a2fabb4c19ae3a505b0536f2b5b0d5176ff36abd617898ca0d547f6b82cfd58"
  configure same ""
  check "a later build without the setting embeds nothing" is_text "$work/same/loader-image.txt" \
    "Zolva.exe embeds no WebView2 loader"

  # What scripts/build embeds when nothing is cached: it fetches once, here
  # from a local server that stands in for NuGet and counts the requests.
  mkdir -p "$work/server"
  cp "$work/good.nupkg" "$work/server/package"
  python3 - "$work/server" "$work/port" 2>"$work/requests.txt" <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2], "w").write(str(server.server_port))
server.serve_forever()
PY
  server=$!
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  url=http://127.0.0.1:$(cat "$work/port")/package
  requests() { grep -c '"GET /package' "$work/requests.txt"; }
  chosen=$(ZOLVA_CACHE_DIR=$work/cache-first ZOLVA_NUGET_URL=$url "$src/scripts/internal/choose-loader" 2>"$work/choose.txt")
  check "with nothing cached, the first build fetches the loader" [ "$chosen" = "$work/cache-first/WebView2Loader-1.0.1418.22.dll" ]
  check "once" [ "$(requests)" = 1 ]
  chosen=$(ZOLVA_CACHE_DIR=$work/cache-first ZOLVA_NUGET_URL=$url "$src/scripts/internal/choose-loader" 2>/dev/null)
  check "a later build takes the cached one without fetching" [ "$chosen" = "$work/cache-first/WebView2Loader-1.0.1418.22.dll" ]
  chosen=$(ZOLVA_LOADER_IMAGE=$loader ZOLVA_CACHE_DIR=$work/cache-setting ZOLVA_NUGET_URL=$url \
    "$src/scripts/internal/choose-loader" 2>/dev/null)
  check "the setting wins, without fetching" [ "$chosen" = "$loader" ]
  check "so the server saw one request in all" [ "$(requests)" = 1 ]
  kill "$server" 2>/dev/null
else
  echo "skipped: Microsoft's WebView2Loader.dll is not in the test material ($loader)"
fi

# Offline, the build goes on without a loader within seconds.
start=$(date +%s)
chosen=$(ZOLVA_CACHE_DIR=$work/cache-offline ZOLVA_NUGET_URL=http://127.0.0.1:9/package \
  "$src/scripts/internal/choose-loader" 2>"$work/offline.txt")
rc=$?
check "offline, nothing is embedded" [ "$rc" -eq 0 ] && check "and the build goes on" [ -z "$chosen" ]
check "within seconds" [ $(($(date +%s) - start)) -lt 15 ]
check "saying why" has "$work/offline.txt" "could not download Microsoft.Web.WebView2 1.0.1418.22"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
