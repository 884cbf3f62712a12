#!/usr/bin/env bash
# Builds the Windows program with mingw-w64 into build-windows/ (or $1):
#   win32/       the plain Win32 programs (teko_link.exe) and their Wine tests (scripts/test-windows.sh)
#   app/         the Qt build: libteko_app.dll, teko_vpn.exe, tekoctl.exe
#   dist/        the program folder: those programs and everything they load
#   TekoVPN-Setup-<version>.exe, the installer of dist/ (NSIS)
# Qt for mingw comes from $TEKO_MINGW_QT (an installed prefix) or else from the prebuilt archive
# ../shared/qt-mingw/qt-6.4.2-mingw-w64-x86_64-posix.tar.xz (or $TEKO_MINGW_QT_ARCHIVE), unpacked
# once into the build folder after its SHA-256 check. Without either, only the plain Win32
# programs are built, and the script says so on one line.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build-windows}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
jobs="${TEKO_JOBS:-$(nproc)}"

log() { printf '[build-windows] %s\n' "$*"; }
die() {
    printf '[build-windows] error: %s\n' "$*" >&2
    exit 1
}

for tool in x86_64-w64-mingw32-g++-posix cmake ninja; do
    command -v "$tool" >/dev/null || die "$tool is missing (bash scripts/deps.sh installs it)"
done

version="$(sed -n 's/^project(TekoVPN VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"
[[ -n "$version" ]] || die "no version in CMakeLists.txt"

# 1. The plain Win32 programs, with their tests (run by scripts/test-windows.sh).
log "building the Win32 programs in $build/win32"
if [[ ! -f "$build/win32/CMakeCache.txt" ]]; then
    cmake -S "$repo/win32" -B "$build/win32" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$repo/win32/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build/win32" --parallel "$jobs"

# 2. Qt for mingw.
qt="${TEKO_MINGW_QT:-}"
if [[ -z "$qt" ]]; then
    archive="${TEKO_MINGW_QT_ARCHIVE:-$repo/../shared/qt-mingw/qt-6.4.2-mingw-w64-x86_64-posix.tar.xz}"
    if [[ -f "$archive" ]]; then
        sums="$(dirname "$archive")/SHA256SUMS"
        [[ -f "$sums" ]] || die "no SHA256SUMS beside $archive"
        expected="$(awk -v name="$(basename "$archive")" '$2 == name { print $1 }' "$sums")"
        [[ -n "$expected" ]] || die "$sums has no line for $(basename "$archive")"
        qt="$build/qt/prefix-stripped"
        if [[ "$(cat "$build/qt/.sha256" 2>/dev/null)" != "$expected" ]]; then
            log "checking and unpacking $(basename "$archive")"
            actual="$(sha256sum "$archive" | cut -d' ' -f1)"
            [[ "$actual" == "$expected" ]] || die "$archive: SHA-256 $actual, expected $expected"
            rm -rf "$build/qt"
            mkdir -p "$build/qt"
            tar -xJf "$archive" -C "$build/qt"
            [[ -d "$qt" ]] || die "$archive holds no prefix-stripped/ folder"
            echo "$expected" >"$build/qt/.sha256"
        fi
    fi
fi
if [[ -z "$qt" ]]; then
    log "no Qt for mingw (set TEKO_MINGW_QT or provide ../shared/qt-mingw/): the Qt program, its folder and the installer are skipped"
    # No program folder from an earlier build is left to be taken for this one.
    rm -rf "$build/dist" "$build"/TekoVPN-Setup-*.exe
    exit 0
fi
[[ -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ]] || die "$qt is not a Qt 6 prefix"
for tool in /usr/lib/qt6/libexec/moc /usr/lib/qt6/libexec/rcc /usr/lib/qt6/libexec/qmlcachegen; do
    [[ -x "$tool" ]] || die "the host Qt tools are missing ($tool; bash scripts/deps.sh installs them)"
done

# 3. The other libraries, built for Windows from Debian's sources.
deps="$build/deps"
simdjson_version=3.0.1
simdjson_sha256=156b1bc5eb0561b2bd166b46d191fd3d95a3e709cc63761477d3b7aec2b6e9ed
if [[ ! -f "$deps/lib/libsimdjson.a" ]]; then
    log "building simdjson $simdjson_version for Windows"
    mkdir -p "$deps/src" "$deps/lib" "$deps/include" "$deps/lib/cmake/simdjson"
    tarball="$deps/src/simdjson_$simdjson_version.orig.tar.gz"
    if [[ ! -f "$tarball" ]]; then
        # The same release as Debian's libsimdjson-dev, from the Debian archive.
        curl -fsSL -o "$tarball.part" \
            "http://deb.debian.org/debian/pool/main/s/simdjson/simdjson_$simdjson_version.orig.tar.gz"
        mv "$tarball.part" "$tarball"
    fi
    actual="$(sha256sum "$tarball" | cut -d' ' -f1)"
    [[ "$actual" == "$simdjson_sha256" ]] || die "$tarball: SHA-256 $actual, expected $simdjson_sha256"
    tar -xzf "$tarball" -C "$deps/src" "simdjson-$simdjson_version/singleheader"
    single="$deps/src/simdjson-$simdjson_version/singleheader"
    cp "$single/simdjson.h" "$deps/include/"
    x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -DNDEBUG -c "$single/simdjson.cpp" \
        -I"$deps/include" -o "$deps/src/simdjson.o"
    x86_64-w64-mingw32-gcc-ar-posix rcs "$deps/lib/libsimdjson.a" "$deps/src/simdjson.o"
    cat >"$deps/lib/cmake/simdjson/simdjsonConfig.cmake" <<'CMAKE'
# simdjson built for Windows by scripts/build-windows.sh (static).
get_filename_component(_simdjson_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET simdjson::simdjson)
    add_library(simdjson::simdjson STATIC IMPORTED)
    set_target_properties(simdjson::simdjson PROPERTIES
        IMPORTED_LOCATION "${_simdjson_prefix}/lib/libsimdjson.a"
        INTERFACE_INCLUDE_DIRECTORIES "${_simdjson_prefix}/include")
endif()
CMAKE
    cat >"$deps/lib/cmake/simdjson/simdjsonConfigVersion.cmake" <<CMAKE
set(PACKAGE_VERSION "$simdjson_version")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
    set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
    set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
CMAKE
fi
if [[ ! -f "$deps/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]]; then
    # Header-only; a copy, so the cross build does not see the rest of /usr/include.
    [[ -d /usr/include/nlohmann ]] || die "nlohmann-json3-dev is missing (bash scripts/deps.sh)"
    mkdir -p "$deps/include" "$deps/share/cmake"
    cp -r /usr/include/nlohmann "$deps/include/"
    cp -r /usr/share/cmake/nlohmann_json "$deps/share/cmake/"
fi

# 4. The Qt program.
log "building the Qt program in $build/app (Qt from $qt)"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [[ ! -f "$build/app/CMakeCache.txt" ]]; then
    cmake -S "$repo" -B "$build/app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$repo/win32/mingw-w64-shared.cmake" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -Dsimdjson_DIR="$deps/lib/cmake/simdjson" \
        -Dnlohmann_json_DIR="$deps/share/cmake/nlohmann_json" \
        -DTEKO_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build/app" --parallel "$jobs"

# 5. The program folder.
log "gathering the program folder $build/dist"
bash "$repo/win32/deploy.sh" "$build/app" "$build/win32" "$qt" "$build/dist"

# 6. The installer.
if command -v makensis >/dev/null; then
    log "building the installer"
    # The uninstaller removes exactly the files of the program folder, then the folders left
    # empty (deepest first); anything else in the installation folder stays.
    mkdir -p "$build/installer"
    {
        (cd "$build/dist" && find . -type f | LC_ALL=C sort) |
            sed 's#^\./##; s#/#\\#g; s#.*#    Delete "$INSTDIR\\&"#'
        (cd "$build/dist" && find . -mindepth 1 -type d | LC_ALL=C sort -r) |
            sed 's#^\./##; s#/#\\#g; s#.*#    RMDir "$INSTDIR\\&"#'
    } >"$build/installer/uninstall-files.nsh"
    makensis -V2 -DVERSION="$version" -DDIST="$build/dist" -DFILES="$build/installer" \
        -DOUTFILE="$build/TekoVPN-Setup-$version.exe" "$repo/installer/teko_vpn.nsi"
else
    die "makensis is missing (bash scripts/deps.sh installs nsis)"
fi
log "done: $build/dist, $build/TekoVPN-Setup-$version.exe"
