#!/usr/bin/env bash
# Checks a built package as Debian and a desktop see it: lintian reports no
# error, the desktop entry and the AppStream metainfo validate cleanly, its
# dependencies can be installed here, and unpacked into a scratch root every
# file stands where the desktop looks for it; the program from there answers
# --version, without a display, with the package's version, and opens its
# windows (on Qt's offscreen platform), with the request server's module
# beside them. Prints the package's figures as `name: value` lines.
set -euo pipefail
deb=$(realpath "${1:?usage: check-package.sh melvora_<version>_<arch>.deb}")
fail() { echo "check-package: $*" >&2; exit 1; }

version=$(dpkg-deb -f "$deb" Version)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

as_root=()
if [[ $(id -u) -eq 0 ]]; then as_root=(--allow-root); fi
echo "# lintian" >&2
lintian "${as_root[@]}" --fail-on error --display-level ">=warning" "$deb" >&2 || fail "lintian reports errors"

apps=usr/share/applications
desktop="$apps/melvora.desktop"
metainfo=usr/share/metainfo/io.github.melvora.Melvora.metainfo.xml
for f in usr/bin/melvora "$desktop" "$metainfo" usr/share/man/man1/melvora.1.gz usr/share/mime/packages/melvora.xml \
         usr/share/doc/melvora/copyright usr/share/doc/melvora/changelog.Debian.gz \
         usr/share/icons/hicolor/scalable/apps/melvora.svg; do
  [[ -f "$root/$f" ]] || fail "missing /$f"
done

echo "# desktop entry and metainfo" >&2
out=$(desktop-file-validate "$root/$desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z "$out" ]] || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --pedantic "$root/$metainfo" 2>&1) || fail "appstreamcli validate: $out"
if grep -qE '^ *[EW]: ' <<<"$out"; then fail "appstreamcli validate: $out"; fi
# The metainfo, the desktop entry and the icons together, as a software
# centre reads them.
out=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $out"
if grep -qE '^ *[EW]: ' <<<"$out"; then fail "appstreamcli validate-tree: $out"; fi

# What the desktop looks up by name is there under that name.
entry() { sed -n "s/^$1=//p" "$root/$desktop" | head -n 1; }
exec_word=$(entry Exec | cut -d' ' -f1)
[[ -x "$root/usr/bin/$exec_word" ]] || fail "Exec=$exec_word is not in /usr/bin"
[[ $(entry Exec) == *%f* ]] || fail "Exec takes no file"
icon=$(entry Icon)
for size in 16 32 48 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [[ -f "$png" ]] || fail "no ${size}x${size} icon $icon.png"
  [[ $(identify -format '%wx%h' "$png") == "${size}x${size}" ]] || fail "$png is not ${size}x${size}"
done
[[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "no scalable icon $icon.svg"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$root/$metainfo")
[[ -f "$root/$apps/$launchable" ]] || fail "the metainfo launches $launchable, which is not installed"
grep -q "<release version=\"${version%-*}\"" "$root/$metainfo" || fail "the metainfo has no release ${version%-*}"

echo "# the CD+G type" >&2
# The desktop learns the .cdg type from the package and offers Melvora for it.
mime=$(mktemp -d)
mkdir -p "$mime/packages"
cp "$root/usr/share/mime/packages/melvora.xml" "$mime/packages/"
update-mime-database "$mime" >&2 || fail "the package's MIME types do not build"
grep -q ':application/x-cdg:\*\.cdg' "$mime/globs2" || fail "*.cdg does not map to application/x-cdg"
rm -rf "$mime"
[[ $(entry MimeType) == *application/x-cdg\;* ]] || fail "the desktop entry does not open application/x-cdg"

echo "# manual page" >&2
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/melvora.1.gz" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || fail "manual page: $warnings"

echo "# the program from the package" >&2
got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/melvora" --version)
[[ "$got" == "melvora ${version%-*}" ]] || fail "--version says '$got', the package is $version"

# Started for windows, it loads them from where the package put them and
# runs until it is closed (here: stopped after a few seconds).
scratch_home=$(mktemp -d)
status=0
HOME="$scratch_home" XDG_DATA_HOME="$scratch_home/data" XDG_CONFIG_HOME="$scratch_home/config" \
  QT_QPA_PLATFORM=offscreen timeout 8 "$root/usr/bin/melvora" "$root/usr/share/doc" \
  >/dev/null 2>"$scratch_home/err" || status=$?
err=$(cat "$scratch_home/err")
rm -rf "$scratch_home"
[[ $status -eq 124 ]] || fail "the windows did not run (exit $status): $err"

# The request server's module, opened only when the host starts the server,
# lies beside the windows', finds every library it links, and the package
# depends on them.
windows=("$root"/usr/lib/*/melvora/melvora-windows.so)
server="$(dirname "${windows[0]}")/melvora-httpserver.so"
[[ -f "$server" ]] || fail "the request server's module is not beside the windows"
missing=$(ldd "$server" | grep 'not found' || true)
[[ -z "$missing" ]] || fail "the request server's module lacks: $missing"
[[ $(dpkg-deb -f "$deb" Depends) == *libcpp-httplib* ]] || fail "the package does not depend on cpp-httplib"

echo "# its dependencies on this system" >&2
apt-get install --simulate --no-install-recommends "$deb" >/dev/null || fail "its dependencies cannot be installed"

echo "package_file: $(basename "$deb")"
echo "package_bytes: $(stat -c %s "$deb")"
echo "package_installed_kib: $(dpkg-deb -f "$deb" Installed-Size)"
echo "package_depends: $(dpkg-deb -f "$deb" Depends)"
