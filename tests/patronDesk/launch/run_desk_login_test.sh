#!/usr/bin/env bash
# The customer-service desk as a newcomer starts it: scripts/run starts patronDesk with the loopback peers and
# prints the sample agent's login name and password; they are typed into the real agent login form with real key
# and mouse events (xdotool), "登录" is clicked, and the desk reaches its main page: the customer-service login and
# the engine's login with the userSig it handed out both pass. Screenshots of the filled form and of the main page
# are kept (patrondesk-login-filled.png, patrondesk-main-page.png in the artifact folder).
# Arguments: <source folder> <build folder> <grab tool> <artifact folder>
set -euo pipefail
source_dir=$1
build_dir=$2
grab=$3
artifacts=$4

source "$source_dir/tests/tivoraClient/launch/run_support.sh"
fail() {
    echo "FAILED: $*" >&2
    echo "---- last lines of scripts/run output ----" >&2
    tail -n 60 "$log" >&2 || true
    exit 1
}
command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/debian-packages.txt lists it)"
mkdir -p "$artifacts"
# wait_log <fixed string> <tenths of a second> <what was awaited>
wait_log() {
    for _ in $(seq "$2"); do
        grep -qF -- "$1" "$log" && return 0
        kill -0 "$run_pid" 2>/dev/null || fail "scripts/run ended while waiting for $3"
        sleep 0.1
    done
    fail "no $3 within $(($2 / 10)) s (awaited \"$1\" in the output)"
}
# shown_window <least width> <greatest width> <what>: waits for a shown window of that width; sets X, Y, WIDTH, HEIGHT.
shown_window() {
    for _ in $(seq 100); do
        for candidate in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$candidate")"
            [[ $WIDTH -ge $1 && $WIDTH -le $2 && $HEIGHT -ge 300 ]] && return 0
        done
        sleep 0.1
    done
    fail "no shown $3, $1 to $2 px wide"
}
click() {
    xdotool mousemove --sync "$1" "$2"
    sleep 0.2
    xdotool click 1
}

BUILD_DIR=$build_dir bash "$source_dir/scripts/run" --no-build patronDesk >"$log" 2>&1 &
run_pid=$!
wait_log 'LoginPage panelUrl: qrc:/panels/UserLogin.qml' 600 "agent login form"
agent_line=$(grep -F 'run: the sample agent logs in as' "$log" | head -n 1)
agent_name=$(cut -d'"' -f2 <<<"$agent_line")
agent_password=$(cut -d'"' -f4 <<<"$agent_line")
[[ -n $agent_name && -n $agent_password ]] || fail "scripts/run printed no sample agent: $agent_line"

# The form's fields lie 135 and 185 px below the login window's top, 登录 91 px above its foot.
shown_window 250 600 "login window"
sleep 1
click $((X + WIDTH / 2)) $((Y + 135))
xdotool type --delay 40 "$agent_name"
click $((X + WIDTH / 2)) $((Y + 185))
xdotool type --delay 40 "$agent_password"
"$grab" "$artifacts/patrondesk-login-filled.png" 60 still >/dev/null || fail "no screenshot of the filled form"
click $((X + WIDTH / 2)) $((Y + HEIGHT - 91))

wait_log 'userLogin onLoginImServerSuccessed' 600 "agent login (customer-service web API and engine)"
grep -qF 'userSig invalid' "$log" && fail "the engine's login was refused"
wait_main_page
shown_window 900 4000 "main window"
sleep 2
"$grab" "$artifacts/patrondesk-main-page.png" 60 >/dev/null || fail "no screenshot of the main page"
missing=$(grep -F 'missing in' "$log" | grep -F 'server.ini' | head -n 3 || true)
[[ -z $missing ]] || fail "the start names keys missing from server.ini: $missing"
pictures=$(grep -F 'QML Image' "$log" | head -n 3 || true)
[[ -z $pictures ]] || fail "pictures that did not load: $pictures"
echo "desk login: the agent $agent_name reached the main page; screenshots in $artifacts"
