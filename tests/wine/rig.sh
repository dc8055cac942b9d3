#!/usr/bin/env bash
# What the end-to-end tests need around them:
#   rig.sh ROOT start WINBUILD   a virtual X display, a Wine prefix of our own
#                                (made once, under ROOT) and a persistent
#                                wineserver; the stand-ins copied into C:\t\bin
#                                and, for small-screen tests, a second 1366 x 768
#                                display with its own wineserver on a copy of the
#                                prefix that shares C:\t (Wine's display settings
#                                belong to the whole wineserver)
#   rig.sh ROOT stop             ends the wineservers and the displays
set -euo pipefail
usage="usage: rig.sh ROOT start WINBUILD | rig.sh ROOT stop"
[ $# -ge 2 ] || { echo "rig.sh: $usage" >&2; exit 2; }
root=$1
export WINEPREFIX=$root/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=;mshtml='

# display FILE WxH: a virtual X display; Xvfb picks a free number and writes it to fd 3.
display() {
  rm -f "$1"
  setsid Xvfb -displayfd 3 -screen 0 "$2x24" -nolisten tcp 3>"$1" </dev/null >/dev/null 2>&1 &
  echo $! >"$1.pid"
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
  [ -s "$1" ] || { echo "rig.sh: Xvfb did not start" >&2; exit 1; }
}

# Ends the wineservers and the displays of this root.
stop_rig() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  [ -d "$root/prefix-small" ] && { WINEPREFIX=$root/prefix-small wineserver -k </dev/null >/dev/null 2>&1 || true; }
  for d in display display-small; do
    [ -f "$root/$d.pid" ] && kill "$(cat "$root/$d.pid")" 2>/dev/null || true
    rm -f "$root/$d.pid" "$root/$d"
  done
}

case $2 in
start)
  [ $# -eq 3 ] || { echo "rig.sh: $usage" >&2; exit 2; }
  winbuild=$3
  mkdir -p "$root"
  # A rig still running (a run that was cut short, or ctest --repeat setting
  # the fixture up again) goes first: a persistent wineserver on the old
  # display and programs on a new one would not share one desktop.
  stop_rig
  display "$root/display" 1920x1080
  display "$root/display-small" 1366x768
  export DISPLAY=":$(head -n1 "$root/display")"
  if [ ! -f "$WINEPREFIX/.zolva-ready" ]; then
    rm -rf "$WINEPREFIX" "$root/prefix-small"
    wineboot -i </dev/null >/dev/null 2>&1
    # No window manager here: without this Wine waits 2 s for every window that closes.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    # A program that crashes ends at once with its exception code, as on Windows
    # without error reporting, instead of waiting for a debugger.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d false /f \
      </dev/null >/dev/null 2>&1
    # The default browser is a stand-in that records what it is asked to open.
    wine reg add 'HKCR\https\shell\open\command' /ve /d '"C:\t\bin\browser.exe" "%1"' /f </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.zolva-ready"
  fi
  mkdir -p "$WINEPREFIX/drive_c/t/bin"
  cp "$winbuild"/standins/*.exe "$winbuild"/standins/*.dll "$WINEPREFIX/drive_c/t/bin/"
  if [ ! -f "$root/prefix-small/.zolva-ready" ]; then
    rm -rf "$root/prefix-small" && mkdir -p "$root/prefix-small"
    (cd "$WINEPREFIX" && tar --exclude=./drive_c/t -cf - .) | (cd "$root/prefix-small" && tar -xf -)
    ln -s "$WINEPREFIX/drive_c/t" "$root/prefix-small/drive_c/t"
  fi
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  WINEPREFIX=$root/prefix-small setsid wineserver -p </dev/null >/dev/null 2>&1 &
  # Start Wine's own background services once, so that the first test does not pay for them.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  # A DPI that a test set for its run and could not remove.
  wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f </dev/null >/dev/null 2>&1 || true
  WINEPREFIX=$root/prefix-small DISPLAY=":$(head -n1 "$root/display-small")" wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  ;;
stop)
  stop_rig
  ;;
*)
  echo "rig.sh: unknown command $2 ($usage)" >&2
  exit 2
  ;;
esac
