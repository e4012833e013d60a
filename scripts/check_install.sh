#!/usr/bin/env bash
# Installs Kestrow from a build folder (build/ unless given) into a temporary folder and checks
# what a desktop reads from it with the platform's own tools; then builds the Debian package
# and checks that it holds the same files, depends on Qt, and passes lintian without errors.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
id=org.kestrow.Kestrow
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "check_install: $*" >&2
    exit 1
}

DESTDIR="$work/root" cmake --install "$build" --prefix /usr > /dev/null
usr=$work/root/usr
for file in bin/kestrow bin/kestrow-cli \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/mime/packages/$id.xml share/icons/hicolor/scalable/apps/$id.svg \
    share/man/man1/kestrow.1.gz share/man/man1/kestrow-cli.1.gz \
    share/doc/kestrow/copyright share/doc/kestrow/changelog.gz; do
    [ -f "$usr/$file" ] || fail "$file is not installed"
done
for size in 16 32 48 128 256; do
    icon=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not a $size x $size PNG"
done
[ -x "$usr/bin/kestrow" ] && [ -x "$usr/bin/kestrow-cli" ] || fail "the programs are not executable"

desktop-file-validate "$usr/share/applications/$id.desktop"
grep -qx "Exec=kestrow %f" "$usr/share/applications/$id.desktop" || fail "the entry's Exec line"
# No errors and no warnings; pedantic hints (such as the upper-case letter in the id) pass.
appstreamcli validate --no-net --strict "$usr/share/metainfo/$id.metainfo.xml" > /dev/null ||
    appstreamcli validate --no-net --strict "$usr/share/metainfo/$id.metainfo.xml"
xmllint --noout "$usr/share/icons/hicolor/scalable/apps/$id.svg"
for page in kestrow kestrow-cli; do
    warnings=$(MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
done

# The glob of the MIME package maps a .fls name to the type once the database is built.
mkdir -p "$work/mime"
cp -r "$usr/share/mime/packages" "$work/mime/"
update-mime-database "$work/mime" > "$work/mime.log" 2>&1 || { cat "$work/mime.log"; fail "update-mime-database"; }
grep -qx "50:application/x-phone-flash-image:\*\.fls" "$work/mime/globs2" ||
    fail "*.fls does not map to application/x-phone-flash-image"

(cd "$build" && cpack -G DEB > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$build"/kestrow_*_*.deb)
dpkg-deb -x "$deb" "$work/deb"
diff <(cd "$work/root" && find . -type f | sort) <(cd "$work/deb" && find . -type f | sort) ||
    fail "the package does not hold exactly the installed files"
dpkg-deb -f "$deb" Depends | grep -q "libqt6widgets6" || fail "no Depends on the Qt libraries"
lintian "$deb" 2>&1 | tee "$work/lintian.log" | grep -v "running with root privileges" || true
! grep -q "^E:" "$work/lintian.log" || fail "lintian reports errors"
echo "check_install: $(basename "$deb") installs and packages cleanly"
