#!/usr/bin/env bash
# A user's journey through the real client: scripts/run's launch step starts the built client with the loopback
# peers and their world, and real mouse and key events (xdotool) drive the real window. Every step saves a
# screenshot journey-<n>-<step>.png into the artifact folder; a failing step names itself and what it saw.
# The client, the peers and (through private-display.sh) the X server end with the test, also on failure.
# Arguments: <source folder> <build folder> <grab tool> <artifact folder>
set -euo pipefail
source_dir=$1
build_dir=$2
grab=$3
artifacts=$4

source "$(dirname "${BASH_SOURCE[0]}")/../launch/run_support.sh"
step="start"
fail() {
    echo "FAILED at step '$step': $*" >&2
    echo "---- last lines of scripts/run output ----" >&2
    tail -n 60 "$log" >&2 || true
    exit 1
}
command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/debian-packages.txt lists it)"
mkdir -p "$artifacts"
rm -f "$artifacts"/journey-*.png
shot_no=0
shot() {
    shot_no=$((shot_no + 1))
    "$grab" "$artifacts/journey-$shot_no-$1.png" 60 >/dev/null || fail "no screenshot"
}
# wait_log <pattern> <tenths of a second> <what was awaited>: waits for a fixed string in the client's output.
wait_log() {
    for _ in $(seq "$2"); do
        grep -qF -- "$1" "$log" && return 0
        kill -0 "$run_pid" 2>/dev/null || fail "scripts/run ended while waiting for $3"
        sleep 0.1
    done
    fail "no $3 within $(($2 / 10)) s (awaited \"$1\" in the client's output)"
}
# count_log <pattern>: how often a fixed string appears in the client's output so far.
count_log() { grep -cF -- "$1" "$log" || true; }

BUILD_DIR=$build_dir bash "$source_dir/scripts/run" --no-build >"$log" 2>&1 &
run_pid=$!

# 1. First start: the QR panel shows, the peers' phone scans and confirms, the main page opens.
step="1 login"
wait_log 'LoginPage panelUrl:' 600 "login window"
wait_log 'QRCodeView::setText' 600 "QR code on the login panel"
shot login-qr
wait_log 'QRCodeLogin scanned by' 900 "scan of the QR code"
wait_log 'mainWindow onLoginSucceed' 900 "login"
wait_log 'Mainpage onCompleted.' 600 "main page"
wait_log 'app getConversationListCallback code: 0' 600 "conversation list"
# The main window is the large top-level window named Tivora (the program also holds small helper windows).
window=""
for _ in $(seq 100); do
    for candidate in $(xdotool search --name 'Tivora' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$candidate")"
        if [[ $WIDTH -ge 900 && $HEIGHT -ge 600 ]]; then
            window=$candidate
            break 2
        fi
    done
    sleep 0.1
done
[[ -n $window ]] || fail "no main window of at least 900x600 named Tivora"
win_x=$X win_y=$Y
sleep 2
shot main-page

# The main window's layout: the navigation bar (64 px), then the conversation list, one 64 px row per
# conversation below the search field (rows start 49 px down).
row_x=$((win_x + 176))
row_y() { echo $((win_y + 81 + 64 * $1)); }
click() {
    xdotool mousemove --sync "$1" "$2"
    sleep 0.2
    xdotool click 1
}

# 2. The conversation list holds the world's six conversations; 张伟's (3) and the group's with the
# @-mention (2) are unread, 5 in all on the navigation's badge (seen on the screenshot).
step="2 conversation list"
list_line=$(grep -F 'app getConversationListCallback data:' "$log" | tail -n 1)
conversations=$(grep -o 'conversationId[^,]*' <<<"$list_line" | sort -u | wc -l)
[[ $conversations -eq 6 ]] || fail "the client's conversation list holds $conversations conversations, not 6: $list_line"
unread=$(($(grep -o "unreadCount[^0-9]*[0-9]*" <<<"$list_line" | grep -o "[0-9]*$" | paste -sd+)))
[[ $unread -eq 5 ]] || fail "the conversations hold $unread unread messages, not 5: $list_line"
shot conversation-list

# 3. Opening 张伟's conversation (fifth row) reads it: the engine's read receipt completes only once the
# pipeline peer has answered it; the badge leaves the row and the navigation counts 2 (seen on the screenshot).
step="3 open unread conversation"
receipts=$(count_log 'setMsgReadeCallback:code: 0')
click "$row_x" "$(row_y 4)"
for _ in $(seq 100); do
    [[ $(count_log 'setMsgReadeCallback:code: 0') -gt $receipts ]] && break
    sleep 0.1
done
[[ $(count_log 'setMsgReadeCallback:code: 0') -gt $receipts ]] ||
    fail "no read receipt answered by the pipeline within 10 s of clicking 张伟's row at $row_x,$(row_y 4)"
sleep 1
shot open-zhangwei

# 4. A text to the answering friend 回声 (sixth row), sent with Enter, gets its answer in the open chat.
step="4 text to the answering friend"
click "$row_x" "$(row_y 5)"
sleep 2
click $((win_x + 600)) $((win_y + 620))
text="journey hello $$"
xdotool type --delay 40 "$text"
xdotool key Return
wait_log "你说：「$text」" 300 "answer of 回声"
sleep 1
shot echo-answer

echo "journey: all steps passed; screenshots in $artifacts"
