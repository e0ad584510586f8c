# Helpers of the script tests that talk to a running vkload (sourced, not a
# test of its own). The sourcing script sets build (the build directory)
# and work (a fresh directory, the current one); vkload runs in a process
# group of its own, as a terminal's foreground job does, reading from a
# fifo on fd 3, its screen going to $work/NAME.screen.
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL -- "-$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- screen (end):"; tr -d '\r' <"$screen" | tail -n 60; exit 1; }

start() {
  screen=$work/$1.screen
  rm -f "$work/$1.in"
  mkfifo "$work/$1.in"
  set -m
  "$build/vkload" <"$work/$1.in" >"$screen" 2>&1 &
  pid=$!
  set +m
  pids+=("$pid")
  exec 3>"$work/$1.in"
}
send() { printf '%s\n' "$1" >&3; }
count() { tr -d '\r' <"$screen" | grep -c -F -- "$1"; }
# Waits until text occurs n times on the screen. The limit only ends a
# run that went wrong: a loaded machine (sanitizers, a collection before
# every allocation) may need many seconds for what takes one here.
wait_for() {
  local text=$1 n=$2 i
  for i in $(seq 600); do
    [ "$(count "$text")" -ge "$n" ] && return 0
    sleep 0.1
  done
  fail "waited for $n x '$text'"
}
# Waits until a file (a pattern) exists: an evaluation that creates it
# before it loops has started (its printed output stays in the console's
# buffer until the next read, so the screen cannot show that).
wait_file() {
  local i
  for i in $(seq 600); do
    compgen -G "$1" >/dev/null && return 0
    sleep 0.05
  done
  fail "waited for the file $1"
}
# Waits until the interpreter of the session has the file open.
wait_open() {
  local i veskan f
  for i in $(seq 600); do
    veskan=$(pgrep -P "$pid" -x veskan)
    for f in /proc/$veskan/fd/*; do
      [ -n "$veskan" ] && [ "$(readlink "$f" 2>/dev/null)" = "$1" ] && return 0
    done
    sleep 0.05
  done
  fail "waited for the interpreter to open $1"
}
# An expression that loops for ever once it has created the file.
looping() { printf '(TAGBODY (CLOSE (OPEN "%s" :DIRECTION :OUTPUT)) A (GO A))' "$1"; }
interrupt() { kill -INT -- "-$pid"; }
