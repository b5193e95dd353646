#!/usr/bin/env bash
# Builds the Debian package melvora_<version>_<arch>.deb, optimised, with
# Debian's hardening flags, in build-package/ (a folder of its own, so the
# test build is left alone), and prints its path. Uses ccache when there is
# one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh >&2
OUT="${MELVORA_PACKAGE_DIR:-build-package}"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Debian's flags (fortified, stack-protected, read-only relocations) with
# immediate binding; -O3 from the Release type comes after their -O2.
export CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now"
cmake -S . -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMELVORA_TESTS=OFF -DMELVORA_BENCH=OFF \
  -DMELVORA_SANITIZE=OFF -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" >&2
cmake --build "$OUT" >&2
# Only what this run packs is left there.
rm -rf "$OUT"/_CPack_Packages "$OUT"/melvora_*.deb
(cd "$OUT" && cpack -G DEB >&2)
debs=("$OUT"/melvora_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "package.sh: no single package in $OUT" >&2; exit 1; }
echo "${debs[0]}"
