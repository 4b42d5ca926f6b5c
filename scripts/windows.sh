#!/usr/bin/env bash
# Builds Vantrel for 64-bit Windows on Debian 12: MinGW-w64, Qt's qtbase and libcurl from
# Debian's own sources, cross-built once into a cache that later runs reuse. Writes
# build-windows/dist/ (runs on a bare Windows), a zip of it and an NSIS installer.
# Usage: scripts/windows.sh [--test | --screenshot | --cached]
#   --test: then run the test suite under Wine (VANTREL_CTEST_ARGS: more ctest arguments)
#   --screenshot: then open the window under Wine and Xvfb, press サーバー日時取得 against
#   the sample server, and write docs/screenshot-windows.png
#   --cached: only say whether Qt and libcurl are in the cache (exit status 0) or not
# VANTREL_JOBS sets the build parallelism (default: the number of cores, at most 8).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=build
case "${1:-}" in
--test) mode="test" ;;
--screenshot) mode=screenshot ;;
--cached) mode=cached ;;
"") ;;
*)
    echo "usage: $0 [--test | --screenshot | --cached]" >&2
    exit 2
    ;;
esac

jobs=${VANTREL_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && [ -z "${VANTREL_JOBS:-}" ] && jobs=8
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vantrel-windows
build="$root/build-windows"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triplet=x86_64-w64-mingw32
start=$SECONDS
. "$root/scripts/deps.sh"

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

install_deps() {
    local pkgs=(cmake ninja-build dpkg-dev qt6-base-dev qt6-base-dev-tools
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
        libz-mingw-w64-dev wine wine64 nsis zip php-cli tinyproxy xvfb xauth fonts-noto-cjk
        qt6-translations-l10n "${vantrel_sign_in_packages[@]}")
    [ "$mode" = screenshot ] && pkgs+=(imagemagick x11-utils xdotool)
    vantrel_apt_options=(--no-install-recommends)
    vantrel_install_packages "${pkgs[@]}"
}

# Adds a deb-src entry for the archives this machine already uses, once.
enable_sources() {
    if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ ||
        grep -qs '^deb-src' /etc/apt/sources.list; then
        return 0
    fi
    local list=/etc/apt/sources.list.d/debian.sources
    [ -f "$list" ] || {
        echo "no $list: add a deb-src line for your Debian archive" >&2
        exit 1
    }
    echo "Adding deb-src entries beside $list"
    sed 's/^Types:.*/Types: deb-src/' "$list" |
        "${sudo[@]}" tee /etc/apt/sources.list.d/vantrel-deb-src.sources >/dev/null
    "${sudo[@]}" apt-get update -q
}

# source_version PACKAGE: the newest version of the source package that the archive offers.
# A security update replaces the old one there, so no version is pinned.
source_version() {
    local v best=
    for v in $(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p'); do
        if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
    done
    [ -n "$best" ] && echo "$best"
}

# fetch_source PACKAGE: the unpacked, patched Debian source of the version the archive
# offers, in $cache/src/PACKAGE-VERSION. Sets `version` and `src`.
fetch_source() {
    local pkg=$1
    version=$(source_version "$pkg") || {
        echo "the archive offers no source of $pkg" >&2
        exit 1
    }
    src="$cache/src/$pkg-${version#*:}"
    [ -f "$src/.vantrel-unpacked" ] && return 0
    mkdir -p "$cache/src"
    rm -rf "$src"
    if ! (cd "$cache/src" && apt-get source -q --download-only "$pkg=$version"); then
        # The lists are older than the archive: the version they name is gone.
        "${sudo[@]}" apt-get update -q
        version=$(source_version "$pkg")
        src="$cache/src/$pkg-${version#*:}"
        (cd "$cache/src" && apt-get source -q --download-only "$pkg=$version")
    fi
    (cd "$cache/src" && dpkg-source -x "${pkg}_${version#*:}.dsc" "$src" >/dev/null)
    touch "$src/.vantrel-unpacked"
}

# The cache key: what was built, with which flags and which compiler.
cache_key() {
    { printf '%s\n' "$@"; "$triplet-g++-posix" --version | head -1; cat "$toolchain"; } |
        sha256sum | cut -c1-16
}

qt_flags=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF -DFEATURE_androiddeployqt=OFF
    # Bundled third-party code: nothing of the build host's leaks in.
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
    -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_dbus=OFF -DFEATURE_zstd=OFF
    -DFEATURE_brotli=OFF -DFEATURE_libproxy=OFF
    # Modules the tool and its tests do not use.
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_testlib_selfcover=OFF
    # Less of Qt, so that a cold build fits CI on 2 cores: widgets, dialogs and formats the
    # window never shows. The Windows style still needs the combo box, tab bar, tool bar,
    # main window and input dialog.
    -DFEATURE_graphicsview=OFF -DFEATURE_graphicseffect=OFF -DFEATURE_mdiarea=OFF
    -DFEATURE_dockwidget=OFF -DFEATURE_statusbar=OFF -DFEATURE_calendarwidget=OFF
    -DFEATURE_datetimeedit=OFF -DFEATURE_dial=OFF -DFEATURE_lcdnumber=OFF
    -DFEATURE_fontcombobox=OFF -DFEATURE_splashscreen=OFF -DFEATURE_toolbox=OFF
    -DFEATURE_keysequenceedit=OFF -DFEATURE_textbrowser=OFF -DFEATURE_splitter=OFF
    -DFEATURE_sizegrip=OFF -DFEATURE_wizard=OFF -DFEATURE_colordialog=OFF
    -DFEATURE_filedialog=OFF -DFEATURE_fontdialog=OFF -DFEATURE_progressdialog=OFF
    -DFEATURE_errormessage=OFF -DFEATURE_columnview=OFF -DFEATURE_undoview=OFF
    -DFEATURE_datawidgetmapper=OFF -DFEATURE_listwidget=OFF -DFEATURE_treewidget=OFF
    -DFEATURE_tablewidget=OFF -DFEATURE_syntaxhighlighter=OFF -DFEATURE_style_stylesheet=OFF
    -DFEATURE_commandlinkbutton=OFF
    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF
    -DFEATURE_textmarkdownwriter=OFF -DFEATURE_pdf=OFF -DFEATURE_movie=OFF -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF -DFEATURE_imageformat_ppm=OFF -DFEATURE_imageformat_xbm=OFF
    -DFEATURE_sessionmanager=OFF -DFEATURE_systemtrayicon=OFF -DFEATURE_raster_fp=OFF
    -DFEATURE_undocommand=OFF -DFEATURE_undostack=OFF -DFEATURE_undogroup=OFF
    # Qt Network serves only the tests' plain-TCP fixture server; libcurl does the tool's
    # HTTP and TLS.
    -DFEATURE_ssl=OFF -DFEATURE_http=OFF -DFEATURE_networkdiskcache=OFF
    -DFEATURE_localserver=OFF -DFEATURE_dnslookup=OFF -DFEATURE_socks5=OFF
    -DFEATURE_networklistmanager=OFF
    # FEATURE_opengl=OFF fails at configure on Windows; the input switch works.
    -DINPUT_opengl=no -DFEATURE_vulkan=OFF
    # Debian's tarball has no src/3rdparty/wintab.
    -DFEATURE_tabletevent=OFF
    # qwindows.dll links without Direct2D only when DirectWrite 3 is off too.
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DINPUT_openssl=no -DFEATURE_schannel=OFF
)

curl_flags=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF
    -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_WINDOWS_SSPI=ON -DCURL_USE_OPENSSL=OFF
    -DCURL_ZLIB=ON -DENABLE_THREADED_RESOLVER=ON -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF
    -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON
)

# build_cached NAME VERSION SOURCE_DIR FLAGS...: configures, builds and installs into
# $cache/NAME-<key>, unless a finished install is already there. Sets `prefix`.
build_cached() {
    local name=$1 version=$2 src=$3
    shift 3
    local key
    key=$(cache_key "$name" "$version" "$@")
    prefix="$cache/$name-$key"
    if [ -f "$prefix/.vantrel-done" ]; then
        echo "== $name: cached ($prefix)"
        cache_used+=("$name")
        return 0
    fi
    echo "== $name: building into $prefix (log: $cache/$name-$key.log)"
    local t=$SECONDS work="$cache/build-$name-$key"
    rm -rf "$work" "$prefix"
    if ! {
        cmake -G Ninja -S "$src" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
            cmake --build "$work" --parallel "$jobs" &&
            cmake --install "$work"
    } >"$cache/$name-$key.log" 2>&1; then
        tail -40 "$cache/$name-$key.log" >&2
        echo "$name: build failed, see $cache/$name-$key.log" >&2
        exit 1
    fi
    rm -rf "$work"
    touch "$prefix/.vantrel-done"
    echo "== $name: built in $((SECONDS - t)) s"
    cache_built+=("$name")
}

if [ "$mode" = cached ]; then
    for name in qtbase curl; do
        flags=("${qt_flags[@]}") pkg=qt6-base
        [ "$name" = curl ] && flags=("${curl_flags[@]}") pkg=curl
        version=$(source_version "$pkg") || exit 1
        key=$(cache_key "$name" "$version" "${flags[@]}" 2>/dev/null) || exit 1
        [ -f "$cache/$name-$key/.vantrel-done" ] || exit 1
    done
    exit 0
fi

cache_used=()
cache_built=()
install_deps
mkdir -p "$cache"
enable_sources
fetch_source qt6-base
qt_version=$version qt_src=$src
fetch_source curl
curl_version=$version curl_src=$src
echo "== sources: Debian's qt6-base $qt_version, curl $curl_version"
build_cached qtbase "$qt_version" "$qt_src" "${qt_flags[@]}"
qt_prefix=$prefix
build_cached curl "$curl_version" "$curl_src" "${curl_flags[@]}"
curl_prefix=$prefix
echo "== cache: used ${cache_used[*]:-nothing}, built ${cache_built[*]:-nothing}"

echo "== Vantrel"
# CMake keeps the Qt and libcurl it found first: a new cache entry needs a new build.
deps="$qt_prefix $curl_prefix"
if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$build/.vantrel-deps" 2>/dev/null)" != "$deps" ]; then
    echo "== Qt or libcurl changed: configuring $build anew"
    rm -rf "$build"
fi
mkdir -p "$build"
echo "$deps" >"$build/.vantrel-deps"
rm -rf "$build/dist"
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_ROOT_PATH="$qt_prefix;$curl_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 -DBUILD_TESTING=ON \
    -DVANTREL_QT_SOURCE_DIR="$qt_src" -DVANTREL_CURL_SOURCE_DIR="$curl_src" >/dev/null
cmake --build "$build" --parallel "$jobs"
cmake --install "$build" --prefix "$build/dist" >/dev/null
(cd "$build" && cpack -G "NSIS;ZIP" >/dev/null)
echo "== written: $build/dist/, $build/vantrel-*-win64.zip, $build/vantrel-*-win64.exe"
echo "== $((SECONDS - start)) s to build"
[ "$mode" = build ] && exit 0

# Under Wine, from here on. Servers that exist only on Linux run on this side; the test
# programs find their ports in lower-case variables (Wine drops names starting with QT_).
pids=()
wine_started=false
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if $wine_started; then wineserver -k 2>/dev/null || true; fi
}
trap cleanup EXIT

# start_tinyproxy PORT LOG [EXTRA-LINES]: with the configuration the Linux tests use.
start_tinyproxy() {
    local conf="$work/tinyproxy-$1.conf"
    {
        sed -e "s|@USER@|$(id -u)|" -e "s|@GROUP@|$(id -g)|" -e "s|@PORT@|$1|" \
            -e "s|@LOG@|$2|" -e "s|@UPSTREAM@|$upstream_port|" \
            "$root/tests/support/tinyproxy.conf.in"
        printf '%s' "${3:-}"
    } >"$conf"
    vantrel_start_daemon /dev/null vantrel_port_open "$1" -- tinyproxy -d -c "$conf" || {
        echo "tinyproxy did not start on 127.0.0.1:$1" >&2
        exit 1
    }
    pids+=("$daemon_pid")
}
winpath() { echo "Z:${1//\//\\}"; }

work="$build/wine-run"
rm -rf "$work"
mkdir -p "$work"
# Wine turns http_proxy into the Windows proxy setting; the tests set that themselves.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
# A prefix of its own, whatever WINEPREFIX says: the suite installs and uninstalls the
# tool there and changes the user's PATH in it. No menu entries or icons in $HOME.
if [ -n "${WINEPREFIX:-}" ] && [ "$WINEPREFIX" != "$cache/wine" ]; then
    echo "== Wine: not in WINEPREFIX=$WINEPREFIX but in a prefix of its own"
fi
export WINEPREFIX="$cache/wine" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES=winemenubuilder.exe=d
export PATH="/usr/lib/wine:$PATH"
# A Wine session started without a display never shows a window later: start one first.
if [ -z "${DISPLAY:-}" ]; then
    display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=$display
fi
wine_started=true
if [ ! -f "$WINEPREFIX/.vantrel-ready" ]; then
    echo "== Wine: new prefix in $WINEPREFIX"
    wine64 wineboot -i >/dev/null 2>&1
    wine64 winecfg /v win10 >/dev/null 2>&1 # a new prefix says Windows 7
    touch "$WINEPREFIX/.vantrel-ready"
fi
gcc_dlls=$(dirname "$("$triplet-g++-posix" -print-file-name=libstdc++-6.dll)")
WINEPATH="$(winpath "$qt_prefix/bin");$(winpath "$curl_prefix/bin");$(winpath "$gcc_dlls");$(winpath "/usr/$triplet/lib")"
export WINEPATH

vantrel_start_sample_server "$root" "$work/php.log"
pids+=("$sample_pid")
php_port=$sample_port

if [ "$mode" = screenshot ]; then
    out="$root/docs/screenshot-windows.png"
    # Only the folder's own DLLs, as on a bare Windows.
    WINEPATH="" wine64 "$build/dist/vantrel.exe" --host "127.0.0.1:$php_port" >/dev/null 2>&1 &
    disown "$!" # ended with the Wine session
    id=
    for _ in $(seq 300); do
        id=$(xwininfo -root -children 2>/dev/null | awk '/"Vantrel"/ {print $1; exit}')
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "the window did not open" >&2; exit 1; }
    sleep 1 # let the first paint land
    # Wine has no accessibility bus, so the keyboard presses サーバー日時取得: the window
    # opens with the focus in the result box, and Tab moves it on to the command
    # (ui/Form1.cpp's tab order). Two calls: keys without a window go through XTEST, to the
    # window that has the input focus.
    xdotool windowfocus --sync "$id"
    xdotool key --delay 100 Tab space
    sleep 2
    import -window "$id" "$out"
    echo "wrote $out"
    exit 0
fi
upstream_port=$(vantrel_free_port)
proxy_port=$(vantrel_free_port)
start_tinyproxy "$proxy_port" "$work/tinyproxy.log"
extra_port=$(vantrel_free_port)
extra_config=$'BasicAuth vantrel s3cr3t-pw\n'
start_tinyproxy "$extra_port" "$work/tinyproxy-extra.log" "$extra_config"
export vantrel_php_port=$php_port vantrel_tinyproxy_upstream_port=$upstream_port
export vantrel_tinyproxy_port=$proxy_port vantrel_tinyproxy_log
vantrel_tinyproxy_log=$(winpath "$work/tinyproxy.log")
export vantrel_tinyproxy_extra_port=$extra_port vantrel_tinyproxy_extra_config=$extra_config
export vantrel_tinyproxy_extra_log
vantrel_tinyproxy_extra_log=$(winpath "$work/tinyproxy-extra.log")
export qt_qpa_fontdir
qt_qpa_fontdir=$(winpath /usr/share/fonts/opentype/noto)

echo "== tests under Wine ($(wine64 --version), prefix $WINEPREFIX)"
read -ra ctest_args <<<"${VANTREL_CTEST_ARGS:-}" # e.g. "-L unit"
. "$root/scripts/suite.sh"
tests_started=$SECONDS
run_suite "$build" --timeout 600 -j "$jobs" "${ctest_args[@]}"
echo "== $((SECONDS - tests_started)) s for the tests, $((SECONDS - start)) s in all"
print_totals
[ "$failed" -eq 0 ]
