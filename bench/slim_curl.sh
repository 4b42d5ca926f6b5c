#!/usr/bin/env bash
# What a libcurl with only what the tool uses (HTTP and HTTPS through OpenSSL, zlib,
# GSS-API) would do for the check: builds one from Debian's curl source, shared and
# static, builds vantrel and the floor against each, then times all of them in turn with
# the stock ones and curl. A measurement only; the product uses Debian's libcurl.
# Needs deb-src in apt's sources, libssl-dev and libkrb5-dev. Work goes to
# $VANTREL_BUILD_DIR/slim-curl.
# Usage: bench/slim_curl.sh [--runs N]     (default 100 rounds)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

bench_parse_runs 100 "$@"

work=$bench_build/slim-curl
mkdir -p "$work"
version=$(curl-config --version | cut -d' ' -f2)
src=$work/curl-$version
[ -d "$src" ] || (cd "$work" && apt-get source "curl=$(dpkg-query -W -f='${Version}' libcurl4)" \
    >"$work/source.log" 2>&1)

# HTTP only, and none of the optional libraries the tool has no use for.
options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
    -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON -DCURL_USE_GSSAPI=ON -DCURL_DISABLE_LDAP=ON
    -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_BROTLI=OFF
    -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
for kind in shared static; do
    shared=ON
    [ "$kind" = static ] && shared=OFF
    if [ ! -e "$work/$kind/lib/cmake/CURL/CURLConfig.cmake" ]; then
        cmake -S "$src" -B "$work/curl-$kind" -G "Unix Makefiles" -DBUILD_SHARED_LIBS=$shared \
            -DCMAKE_INSTALL_PREFIX="$work/$kind" "${options[@]}" >/dev/null
        # curl 7.88's CMake hands the GSS-API linker flags to ar as well.
        [ "$kind" = static ] && sed -i 's/ -Wl,-z,relro / /' \
            "$work/curl-$kind/lib/CMakeFiles/libcurl.dir/link.txt"
        cmake --build "$work/curl-$kind" --parallel 8 --target install >"$work/$kind.log" 2>&1
    fi
    cmake -S "$bench_root" -B "$work/vantrel-$kind" -DBUILD_TESTING=OFF \
        -DCMAKE_PREFIX_PATH="$work/$kind" >/dev/null
    cmake --build "$work/vantrel-$kind" --parallel 8 --target vantrel bench_curl_post >/dev/null
done

bench_build_targets vantrel bench_alternate bench_curl_post
bench_start_php
url="http://127.0.0.1:$bench_port/server_time.php"
for b in "$bench_build" "$work/vantrel-shared" "$work/vantrel-static"; do
    echo "$(ldd "$b/app/vantrel" | grep -c '=>') libraries: $b/app/vantrel"
done
echo "$(ldd "$(command -v curl)" | grep -c '=>') libraries: curl"

echo "# the check and the floor on Debian's libcurl, a slim shared one and a slim static one, $runs rounds"
check=(--check --host "127.0.0.1:$bench_port")
"$bench_build/bench/bench_alternate" --runs "$runs" \
    -- vantrel "$bench_build/app/vantrel" "${check[@]}" \
    -- floor "$bench_build/bench/bench_curl_post" "$url" \
    -- v-shared "$work/vantrel-shared/app/vantrel" "${check[@]}" \
    -- f-shared "$work/vantrel-shared/bench/bench_curl_post" "$url" \
    -- v-static "$work/vantrel-static/app/vantrel" "${check[@]}" \
    -- f-static "$work/vantrel-static/bench/bench_curl_post" "$url" \
    -- curl curl -s -X POST -H 'Content-Type: application/x-www-form-urlencoded' --data '' "$url"
