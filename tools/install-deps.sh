#!/usr/bin/env bash
# Installs the Debian packages that Brevane needs. Idempotent: installs nothing when
# everything is present.
#   tools/install-deps.sh run    what building and running the program need
#   tools/install-deps.sh test   that, and everything the tests, the fuzz replay and the
#                                benchmarks call
set -euo pipefail

run_packages=(
  cmake g++ make pkg-config
  # JSON reader and writer of the commands
  nlohmann-json3-dev
  # the application context: Brotli for the embedded web assets, SHA-256 for their hashes
  libbrotli-dev libssl-dev
  # the desktop window: GTK 3 and WebKitGTK 4.1 (libx11-dev comes with GTK)
  libgtk-3-dev libwebkit2gtk-4.1-dev
)

test_packages=(
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzz targets: clang 16 is the oldest Debian clang whose C++23 support covers <expected>
  clang-16 libclang-rt-16-dev
  # generators of committed tables and icons
  python3 unicode-data libtcl8.6 icoutils
  # the Windows build of the engine and the command-line mode, its resources and a run of it
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
  # its desktop mode: a task dialog on a virtual X display, closed by a key press
  xvfb xdotool
  # independent checkers that the tests call (strace: the command-line mode starts no thread;
  # util-linux's prlimit: a run whose file size limit stops its write)
  strace util-linux qpdf poppler-utils file python3-olefile python3-fonttools libgsf-bin
  libfribidi-bin gettext iso-codes fonts-urw-base35 clang-format
  # msgconvert needs Email::Address, which its package only recommends
  libemail-outlook-message-perl libemail-address-perl libole-storage-lite-perl
  # Node.js and npm: the page's tests drive the system's Chromium; the RTF tests compare
  # with npm modules locked in engine/tests/npm/
  chromium nodejs npm
  # an independent SHA-256 of the embedded web assets
  openssl
  # the desktop window's tests: a virtual display, a private session bus, the X tools
  # that look at the window and type into it, ImageMagick's import for screenshots,
  # xclip to read the page's text that the window copied, and the accessibility bus and
  # its Python client to find the page's controls and the choosers' fields
  xvfb xauth dbus-daemon x11-utils xdotool imagemagick xclip at-spi2-core gir1.2-atspi-2.0 python3-gi
  # benchmark comparison
  libgmime-3.0-dev
)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: tools/install-deps.sh run|test" >&2; exit 2 ;;
esac

# What installed packages provide counts as present: a Node.js build that bundles npm
# provides npm and conflicts with Debian's own npm package.
provided=$(dpkg-query -W -f='${db:Status-Status} ${Provides}\n' 2>/dev/null |
  sed -n 's/^installed //p' | tr ',' '\n' | sed 's/([^)]*)//g; s/ //g')
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || grep -qxF "$p" <<<"$provided" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}" >&2
# Waits for another apt run to finish rather than failing on its lock.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${sudo[@]}" "${apt[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2
