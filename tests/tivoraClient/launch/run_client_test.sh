#!/usr/bin/env bash
# Starts the built client through scripts/run's launch step without a deployment file: the loopback peers
# start, a server.ini for their ports is written into the build folder and the client reads it. Waits for
# the login window, saves a screenshot of it, then waits while the peers' phone scans and confirms the QR code and
# the client logs in, saves a screenshot of the main window (main-window.png beside the first), ends the client
# and checks that the peers ended with it.
# Arguments: <source folder> <build folder> <grab tool> <screenshot file> [<program> [<log line>]]
# program (default tivoraClient) is what scripts/run starts; the login window counts as shown once the log holds
# the log line (default: the login page's choice of panel). For another program than tivoraClient the script ends
# after the login window's screenshot, with the same check that the peers ended.
set -euo pipefail
source_dir=$1
build_dir=$2
grab=$3
shot=$4
program=${5:-tivoraClient}
ready_line=${6:-LoginPage panelUrl:}

source "$(dirname "${BASH_SOURCE[0]}")/run_support.sh"
fail() {
    echo "FAILED: $*" >&2
    echo "---- scripts/run output ----" >&2
    cat "$log" >&2 || true
    exit 1
}

BUILD_DIR=$build_dir bash "$source_dir/scripts/run" --no-build "$program" >"$log" 2>&1 &
run_pid=$!

# The login page has chosen its login panel once the window's start is over.
for _ in $(seq 600); do
    grep -qF "$ready_line" "$log" && break
    if ! kill -0 "$run_pid" 2>/dev/null; then
        status=0
        wait "$run_pid" || status=$?
        fail "scripts/run ended (status $status) before the login window appeared"
    fi
    sleep 0.1
done
grep -qF "$ready_line" "$log" || fail "no login window within 60 s"

ini="$build_dir/server.ini"
[[ -f $ini ]] || fail "no server.ini in $build_dir"
grep -Eq '^apiHost=127\.0\.0\.1:[0-9]+$' "$ini" || fail "server.ini names no loopback web API: $(cat "$ini")"
grep -Eq '^upgradePublicKey=[A-Za-z0-9+/]{43}=$' "$ini" || fail "server.ini names no upgrade key: $(cat "$ini")"
grep -q 'no server configuration' "$log" && fail "the client did not find the generated server.ini"
grep -q 'winwindow::Component.onCompleted:' "$log" || fail "the main window did not start"

mkdir -p "$(dirname "$shot")"
"$grab" "$shot" 60 || fail "no screenshot of the login window"

stop_run() {
    local api_port
    api_port=$(sed -n 's/^apiHost=127\.0\.0\.1:\([0-9]*\)$/\1/p' "$ini")
    kill -TERM "$run_pid"
    wait "$run_pid" || true
    run_pid=""
    if (exec 3<>"/dev/tcp/127.0.0.1/$api_port") 2>/dev/null; then
        fail "the web API peer still listens on $api_port after the client ended"
    fi
}

if [[ $program != tivoraClient ]]; then
    stop_run
    echo "login window saved to $shot"
    exit 0
fi

# The QR-code panel polls; the peer scans the code, then confirms it, and the engine logs in.
for _ in $(seq 900); do
    grep -q 'mainWindow onLoginSucceed' "$log" && break
    kill -0 "$run_pid" 2>/dev/null || fail "scripts/run ended before the login"
    sleep 0.1
done
grep -q 'mainWindow onLoginSucceed' "$log" || fail "the client did not log in within 90 s"
grep -q 'QRCodeLogin scanned by' "$log" || fail "the login did not go through the scan of the QR code"
main_shot="$(dirname "$shot")/main-window.png"
wait_main_page
"$grab" "$main_shot" 60 still || fail "no screenshot of the main window"

# Ending scripts/run ends the client and the peers it started.
stop_run
echo "login window saved to $shot, main window to $main_shot"
