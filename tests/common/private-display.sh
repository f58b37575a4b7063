#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb, 1920x1080x24, no TCP, a private cookie) and stops
# the display when the command ends, passing on its exit status.
#
#   private-display.sh <command> [args...]
#
# Unlike "xvfb-run -a", any number of these may start at the same moment (ctest -j, test discovery during a
# parallel build): a display number counts as taken only once this run's own server holds its lock file;
# a server that lost the number to another run ends at once, and the next number is tried.
set -uo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/tivora-display-XXXXXX")
server_pid=""
cleanup() {
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

export XAUTHORITY=$dir/Xauthority
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')

# Starts a server on display $1; true once it owns the display and listens.
start_server() {
    local n=$1
    : >"$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add ":$n" . "$cookie" || return 1
    Xvfb ":$n" -auth "$XAUTHORITY" -nolisten tcp -screen 0 1920x1080x24 >"$dir/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 400); do
        kill -0 "$server_pid" 2>/dev/null || break
        if [[ -S /tmp/.X11-unix/X$n && "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" == "$server_pid" ]]; then
            return 0
        fi
        sleep 0.05
    done
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=""
    return 1
}

display=""
for n in $(seq 99 499); do
    [[ -e /tmp/.X$n-lock ]] && continue
    if start_server "$n"; then
        display=":$n"
        break
    fi
done
if [[ -z $display ]]; then
    echo "private-display: no virtual X display could be started" >&2
    cat "$dir/server.log" >&2 2>/dev/null
    exit 1
fi

output=$dir/output.log
# A test that dies of a fault prints the stacks of its threads (tests/common/crashtrace.h).
export TIVORA_TEST_CRASH_TRACE=1
# The output is shown and copied for the check. "$!" names the copying tee only right after the exec that starts it
# (after a command's own redirection it still names the X server, which never ends before the cleanup).
exec {copy}> >(tee "$output")
tee_pid=$!
DISPLAY=$display "$@" >&"$copy" 2>&1
status=$?
exec {copy}>&-
# The copy is complete once tee has ended (bounded: a process the command left behind may hold the output open).
for _ in $(seq 200); do
    kill -0 "$tee_pid" 2>/dev/null || break
    sleep 0.05
done
if ! bash "$(dirname "${BASH_SOURCE[0]}")/qml-message-check.sh" "$output" && [[ $status -eq 0 ]]; then
    status=1
fi
exit "$status"
