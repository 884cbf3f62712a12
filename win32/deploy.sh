#!/usr/bin/env bash
# Gathers the Windows program folder: the programs, the Qt plugins and QML modules they load
# (win32/qml-modules.txt, checked against the QML imports of src/app/qml), and every DLL any of
# them imports (found by walking the PE import tables; system DLLs stay out).
# Usage: win32/deploy.sh APP_BUILD WIN32_BUILD QT_PREFIX DIST
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app_build="$1"
win32_build="$2"
qt="$3"
dist="$4"

die() {
    printf '[deploy] error: %s\n' "$*" >&2
    exit 1
}

mingw_runtime=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

# Every QML module the interface imports must be in the list, so none is missing at run time
# ("module ... is not installed" shows only when the program runs).
modules_file="$repo/win32/qml-modules.txt"
mapfile -t modules < <(grep -v '^\s*#' "$modules_file" | awk 'NF { print $1 }')
while read -r module; do
    [[ "$module" == "Teko" ]] && continue # the program's own module, built into the library
    found=0
    for listed in "${modules[@]}"; do
        [[ "$listed" == "$module" ]] && found=1
    done
    ((found)) || die "QML module $module is imported by src/app/qml but not listed in $modules_file"
done < <(grep -rhoE '^import [A-Za-z0-9_.]+' "$repo/src/app/qml" | awk '{ print $2 }' | sort -u)

rm -rf "$dist"
mkdir -p "$dist"
cp "$app_build/teko_vpn.exe" "$app_build/libteko_app.dll" "$app_build/tekoctl.exe" \
    "$win32_build/bin/teko_link.exe" "$dist/"

# Plugins: the window system, the styles, SVG pictures and icons, and TLS through schannel.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qsvg.dll \
    imageformats/qico.dll iconengines/qsvgicon.dll tls/qschannelbackend.dll \
    tls/qcertonlybackend.dll; do
    [[ -f "$qt/plugins/$plugin" ]] || die "Qt plugin $plugin is missing from $qt"
    mkdir -p "$dist/plugins/$(dirname "$plugin")"
    cp "$qt/plugins/$plugin" "$dist/plugins/$plugin"
done

# QML modules: each listed folder, without its other subfolders unless they are listed too.
for module in "${modules[@]}"; do
    folder="${module//.//}"
    [[ -d "$qt/qml/$folder" ]] || die "QML module $module is missing from $qt/qml"
    mkdir -p "$dist/qml/$folder"
    find "$qt/qml/$folder" -maxdepth 1 -type f -exec cp {} "$dist/qml/$folder/" \;
done
# Folders of private QML inside the listed modules (Qt5Compat.GraphicalEffects' private/).
while read -r private; do
    [[ -n "$private" ]] || continue
    mkdir -p "$dist/qml/$private"
    cp -r "$qt/qml/$private/." "$dist/qml/$private/"
done < <(awk '$2 == "with-private" { gsub(/\./, "/", $1); print $1 "/private" }' "$modules_file")

cat >"$dist/qt.conf" <<'EOF'
[Paths]
Prefix = .
Plugins = plugins
QmlImports = qml
EOF

# The DLLs imported by everything above, and theirs in turn.
resolve() {
    local name="$1"
    for dir in "$qt/bin" "${mingw_runtime[@]}"; do
        if [[ -f "$dir/$name" ]]; then
            echo "$dir/$name"
            return
        fi
    done
}
declare -A seen=()
queue=()
while IFS= read -r -d '' file; do
    queue+=("$file")
done < <(find "$dist" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)
while ((${#queue[@]})); do
    file="${queue[0]}"
    queue=("${queue[@]:1}")
    while read -r name; do
        key="${name,,}"
        [[ -n "${seen[$key]:-}" ]] && continue
        seen[$key]=1
        source="$(resolve "$name")"
        [[ -n "$source" ]] || continue # a system DLL
        if [[ ! -f "$dist/$name" ]]; then
            cp "$source" "$dist/$name"
            queue+=("$dist/$name")
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done

printf '[deploy] %s: %s files, %s\n' "$dist" "$(find "$dist" -type f | wc -l)" \
    "$(du -sh "$dist" | cut -f1)"
