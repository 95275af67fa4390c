# Helpers shared by scripts/test and scripts/run (sourced).

# True when this machine can execute 32-bit x86 programs (needed by 32-bit Wine).
can_run_32bit() {
  [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

# Sets up the environment for running Windows programs of build folder $1 (win32 or win64).
wine_env() {
  local build=$1
  export WINEPREFIX="$PWD/build/$build/wineprefix"
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ "$build" = win64 ]; then
    export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
    WINE=/usr/lib/wine/wine64
  else
    WINE=wine
    unset WINEARCH WINELOADER WINESERVER
  fi
  export WINE
}

# Creates the Wine prefix of the current environment once.
wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating Wine prefix $WINEPREFIX"
    "$WINE" wineboot -i >/dev/null 2>&1 || true
    "${WINESERVER:-wineserver}" -w || true
  fi
  # A crash ends its test at once with the backtrace in the log: the debugger's "Program Error"
  # dialog would wait for a click that never comes.
  if ! grep -q '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" 2>/dev/null; then
    "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
    "${WINESERVER:-wineserver}" -w || true
  fi
  # Xvfb runs no window manager: windows Wine leaves to one wait up to 2 s on every hide.
  if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    "${WINESERVER:-wineserver}" -w || true
  fi
  # Windows links its dialog fonts to fonts with Chinese, Japanese and Korean glyphs; the
  # prefix does the same with the CJK font scripts/setup installs (the build trees' wine-run.sh
  # sets them again for every test, as Wine puts back its own under another code page).
  if ! grep -q '"Tahoma"=str(7):"wqy-microhei' "$WINEPREFIX/system.reg" 2>/dev/null; then
    local face
    for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
      "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
        /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1 || true
    done
    "${WINESERVER:-wineserver}" -w || true
  fi
}

# The 64-bit prefix where the tests through the virtual HID driver install their devices (the
# tests' own prefix never sees them). Prepared like the others; its processes end with hid_prefix_end.
hid_prefix() {
  (export WINEPREFIX="$PWD/build/win64/wineprefix-hid"; wine_prefix)
}
hid_prefix_end() {
  WINEPREFIX="$PWD/build/win64/wineprefix-hid" "${WINESERVER:-wineserver}" -k 2>/dev/null || true
}

# Starts an Xvfb display of our own; sets DISPLAY and XVFB_PID.
start_xvfb() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    sleep 0.1
  done
}

stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
}
