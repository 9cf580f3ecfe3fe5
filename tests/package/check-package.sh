#!/bin/sh
# Builds the Debian package of the build tree given and checks it: its fields
# and Depends, its contents, the desktop entry and AppStream metadata, lintian
# (no errors), that apt can resolve every dependency from the local package
# state (no download), and that it installs into a throw-away root, the
# installed program starts, and it purges without leaving a file behind.
# Usage: check-package.sh <build dir> <version>. Exit 77 (skipped) when a tool is missing
# and QUELMI_STRICT_TESTS is not set; under `make test` a missing tool fails.
set -eu

build=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quelmi-package.XXXXXX")
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need() {
    command -v "$1" >/dev/null 2>&1 && return 0
    if [ "${QUELMI_STRICT_TESTS:-}" = 1 ]; then fail "$1 is not installed (scripts/install-deps)"; fi
    echo "SKIPPED: $1 is not installed (scripts/install-deps)"
    exit 77
}
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg lintian appstreamcli desktop-file-validate apt-get; do need "$tool"; done

# --- build ---
timeout 600 cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
set -- "$work"/out/quelmi_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one quelmi_*.deb, found: $*"
deb=$1
echo "package: $(basename "$deb")"

# --- control fields ---
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quelmi ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
# Each name must appear as a whole package name in Depends.
for name in liblinphone10 libqt6widgets6 libqt6gui6 libsqlite3-0 libssl3 libcurl3-gnutls \
    qt6-qpa-plugins fonts-wqy-microhei libbcg729-0 libpulse0; do
    echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | grep -qx "$name" || fail "Depends lacks $name"
done

# --- contents ---
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for path in ./usr/bin/quelmi ./usr/share/applications/quelmi.desktop \
    ./usr/share/icons/hicolor/48x48/apps/quelmi.png ./usr/share/icons/hicolor/128x128/apps/quelmi.png \
    ./usr/share/icons/hicolor/256x256/apps/quelmi.png ./usr/share/metainfo/cn.quelmi.Quelmi.metainfo.xml \
    ./usr/share/doc/quelmi/copyright ./usr/share/doc/quelmi/changelog.gz ./usr/share/man/man1/quelmi.1.gz; do
    grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
stray=$(grep -v '^\./usr/' "$work/contents" | grep -vx '\./' || true)
[ -z "$stray" ] || fail "files outside /usr: $stray"

mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/quelmi.desktop" || fail "desktop entry"
grep -qx 'Name\[zh_CN\]=Quelmi网络电话' "$work/unpacked/usr/share/applications/quelmi.desktop" ||
    fail "desktop entry lacks its Chinese name"
timeout 120 appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/cn.quelmi.Quelmi.metainfo.xml" ||
    fail "AppStream metadata"

# --- lintian: warnings are shown, errors fail ---
timeout 600 lintian --tag-display-limit 0 --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian"; }
cat "$work/lintian.log"
! grep -q '^E: ' "$work/lintian.log" || fail "lintian errors"

# --- apt resolves every dependency from the local state, downloading nothing ---
timeout 120 apt-get install --simulate -o Debug::NoLocking=1 -o Acquire::Retries=0 "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get cannot resolve the package's dependencies"; }
grep -q '^Inst quelmi ' "$work/apt.log" || { cat "$work/apt.log"; fail "apt-get would not install quelmi"; }
# Nothing else needs to come in: the machine has every dependency already.
if grep '^Inst ' "$work/apt.log" | grep -v '^Inst quelmi ' >/dev/null; then
    cat "$work/apt.log"
    fail "dependencies are missing from this machine (scripts/install-deps)"
fi

# --- install into a throw-away root that knows this machine's packages ---
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
dpkgroot() { timeout 120 dpkg --root="$root" --force-not-root --force-script-chrootless "$@" >>"$work/dpkg.log" 2>&1; }
dpkgroot -i "$deb" || { cat "$work/dpkg.log"; fail "dpkg -i"; }
dpkgroot -s quelmi || { cat "$work/dpkg.log"; fail "not installed"; }
[ -x "$root/usr/bin/quelmi" ] || fail "the program is not installed"

# The installed program starts: its data folder and the login window's local
# socket appear (at most 60 s), then it is stopped.
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen \
    QUELMI_CONFIG="$home/none.conf" "$root/usr/bin/quelmi" >"$work/run.log" 2>&1 &
pid=$!
started=no
i=0
while [ $i -lt 600 ]; do
    if [ -S "$home/Quelmi" ] && [ -f "$home/Documents/Quelmi/areaCode.db" ]; then
        started=yes
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    i=$((i + 1))
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
[ "$started" = yes ] || { cat "$work/run.log"; fail "the installed program did not start"; }
echo "the installed program started"

dpkgroot -P quelmi || { cat "$work/dpkg.log"; fail "dpkg -P"; }
left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
[ -z "$left" ] || fail "purge left files: $left"
if dpkg --root="$root" -s quelmi >/dev/null 2>&1; then fail "still known after purge"; fi
echo "installed, started and purged cleanly"
