# Sourced by the window tests: a virtual X display of their own. Xvfb picks a free display
# number itself (-displayfd), so that tests running side by side, here or in another checkout,
# never share a display or stop one another's.

XVFB_PID=

# start_xvfb [Xvfb arguments...]: sets DISPLAY and XVFB_PID; returns 77 without Xvfb, 1 when it
# does not come up.
start_xvfb() {
  command -v Xvfb >/dev/null 2>&1 || return 77
  xvfb_number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "$@" 3>"$xvfb_number" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 1 200); do
    [ -s "$xvfb_number" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$xvfb_number" ]; then
    rm -f "$xvfb_number"
    kill "$XVFB_PID" 2>/dev/null
    return 1
  fi
  DISPLAY=:$(head -n 1 "$xvfb_number")
  rm -f "$xvfb_number"
  export DISPLAY
}

stop_xvfb() {
  [ -n "$XVFB_PID" ] || return 0
  kill "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
}
