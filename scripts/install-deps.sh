#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# when any of them is missing. Safe to run again: it does nothing then.
set -euo pipefail

packages=(
  # build
  cmake make g++ pkg-config clang-format qt6-base-dev qt6-base-dev-tools qt6-base-private-dev
  libicu-dev libfontconfig-dev libfreetype-dev
  # the clipboard keeper asks the X server who owns a selection (libxcb is already under Qt)
  libxcb1-dev
  # help: Qt Help, its SQLite driver and qhelpgenerator
  qt6-tools-dev qt6-documentation-tools libqt6sql6-sqlite
  # fuzz targets: clang with libFuzzer and the sanitizers
  clang libclang-rt-14-dev
  # the Debian package and the checks of the desktop entry, metadata and package
  dpkg-dev file desktop-file-utils appstream lintian
  # the manual-page test: man and groff render both pages, the Japanese one in a
  # Japanese locale (made below)
  man-db groff-base locales
  # fonts the windows are designed for (Japanese Gothic faces); Noto Sans CJK JP, the
  # other Japanese font the faces test draws with
  fonts-ipafont-gothic fonts-noto-cjk
  # Qt's own texts (context menus, dialog buttons, the help viewer) in Japanese
  qt6-translations-l10n
  # tests that run the real program: X server, window manager, input, clipboard
  xvfb openbox xdotool xclip x11-utils
  # two monitors on one test display (xrandr)
  x11-xserver-utils
  # Wayland: the Qt plugin; for its test a headless compositor with XWayland, and a
  # session bus with the accessibility bus to press a button of a Wayland window
  qt6-wayland weston xwayland dbus-daemon dbus-bin at-spi2-core
  # the clipboard test: two desktop clipboard managers, the tray that xfce4-clipman needs
  # (without a tray it quits after a minute), ps
  xfce4-clipman parcellite trayer procps
  # the benchmarks: clicks from outside the program (XTest), the pixels a window shows
  # (Damage), and dmenu showing the same list for comparison
  libx11-dev libxtst-dev libxdamage-dev suckless-tools
  # typing Japanese into the real program: the IBus input method with the Anthy engine
  ibus ibus-anthy
)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# The locale ja_JP.UTF-8, the Debian way: named in /etc/locale.gen, so that a
# later locale-gen keeps it.
japanese_locale() {
  if grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null &&
    locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
    return
  fi
  echo "Making the locale ja_JP.UTF-8"
  if grep -q '^# *ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
    $sudo sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ja_JP.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo locale-gen >/dev/null
}

# One question to dpkg for all of them: each on its own takes seconds in all.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
  grep -qx "$package install ok installed" <<<"$installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  japanese_locale
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another apt or an unattended upgrade may hold a lock: apt-get waits for
# dpkg's (DPkg::Lock::Timeout); for the others, the package lists' above
# all, it is tried again every 5 s. Up to 10 minutes each.
apt() {
  local deadline=$((SECONDS + 600)) log
  log=$(mktemp)
  until $sudo apt-get -o DPkg::Lock::Timeout=600 "$@" 2>&1 | tee "$log"; do
    grep -q "Could not get lock" "$log" && [ $SECONDS -lt $deadline ] || { rm -f "$log"; return 1; }
    echo "Waiting for another apt to finish..."
    sleep 5
  done
  rm -f "$log"
}
apt update -qq
apt install -y -qq --no-install-recommends "${missing[@]}"
japanese_locale
