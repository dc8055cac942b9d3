#!/usr/bin/env bash
# What the end-to-end tests need around them:
#   rig.sh start ROOT WINBUILD   a virtual X display, a Wine prefix of our own
#                                (made once, under ROOT) and a persistent
#                                wineserver; the stand-ins copied into C:\t\bin
#   rig.sh stop ROOT             ends the wineserver and the display
set -euo pipefail
root=$1
export WINEPREFIX=$root/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=;mshtml='

case $2 in
start)
  winbuild=$3
  mkdir -p "$root"
  rm -f "$root/display"
  # Xvfb picks a free display number and writes it to fd 3.
  setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$root/display" </dev/null >/dev/null 2>&1 &
  echo $! >"$root/xvfb.pid"
  for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
  [ -s "$root/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$root/display")"
  if [ ! -f "$WINEPREFIX/.zolva-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    # No window manager here: without this Wine waits 2 s for every window that closes.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    # The default browser is a stand-in that records what it is asked to open.
    wine reg add 'HKCR\https\shell\open\command' /ve /d '"C:\t\bin\browser.exe" "%1"' /f </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.zolva-ready"
  fi
  mkdir -p "$WINEPREFIX/drive_c/t/bin"
  cp "$winbuild"/standins/*.exe "$winbuild"/standins/*.dll "$WINEPREFIX/drive_c/t/bin/"
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  # Start Wine's own background services once, so that the first test does not pay for them.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  ;;
stop)
  wineserver -k </dev/null >/dev/null 2>&1 || true
  [ -f "$root/xvfb.pid" ] && kill "$(cat "$root/xvfb.pid")" 2>/dev/null || true
  rm -f "$root/xvfb.pid" "$root/display"
  ;;
esac
