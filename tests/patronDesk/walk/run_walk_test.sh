#!/usr/bin/env bash
# An agent's road through the real desk: scripts/run's launch step starts the built patronDesk with the loopback
# peers, and real mouse and key events (xdotool) drive the real window. The agent logs in with "记住账号" ticked, a
# customer writes (through the customer-service peer, which stands for the customer's side) and is answered, goes
# offline and comes back, the conversation is handed to 客服002, a quick reply is inserted, the own profile card and
# the settings pages open, the web logout leads back to the login page and a second start logs in again with the
# remembered password, where the customer writes once more and keeps one row. The agent's own photo on the
# navigation bar is checked after each login. Every step saves desk-walk-<n>-<step>.png into the artifact folder; a failing step names itself
# and what it saw. Any QML error or warning in the program's output fails the walk.
# Runs under tests/patronDesk/core/with-keyring.sh (a private session bus with a keyring) and private-display.sh.
# Arguments: <source folder> <build folder> <grab tool> <artifact folder>
set -euo pipefail
source_dir=$1
build_dir=$2
grab=$3
artifacts=$4
stop_after=${TIVORA_WALK_STOP_AFTER:-}

source "$source_dir/tests/tivoraClient/launch/run_support.sh"
source "$source_dir/tests/tivoraClient/launch/window_walk.sh"
walk_label=walk
step="start"
fail() {
    echo "FAILED at step '$step': $*" >&2
    echo "---- last lines of scripts/run output ----" >&2
    tail -n 60 "$log" >&2 || true
    exit 1
}
shot_prefix=desk-walk
walk_begin
# The agent's own photo on the navigation bar is the one the customer-service login names (the peers draw it on a
# ground of its own, seed agent01), not a placeholder: its ground, sampled at the photo's upper left, has that
# colour. The photo loads over the network: the screen is looked at again until it is in.
own_photo_check() {
    local seen drawn
    drawn=$("$pixels" ground agent01)
    for _ in $(seq 20); do
        "$grab" "$home/own-photo.png" 10 >/dev/null || fail "no screenshot"
        seen=$("$pixels" colours "$home/own-photo.png" "$((win_x + 25)),$((win_y + 34))")
        close_colours "$seen" "$drawn" && return 0
        sleep 0.5
    done
    cp "$home/own-photo.png" "$artifacts/desk-walk-own-photo-missing.png" || true
    fail "the navigation shows no photo of the agent $1 (seen $seen, drawn $drawn; screen in desk-walk-own-photo-missing.png)"
}
# The customer-service peer, which also plays the customer (tests/peers/deskcustomer.h).
peer_port() { sed -n 's/^customerServiceUrl=http:\/\/127\.0\.0\.1:\([0-9]*\)$/\1/p' "$build_dir/server.ini"; }
# peer <method> <path> [json body]: the peer's answer.
peer() {
    local body=${3:-} port
    port=$(peer_port)
    exec 5<>"/dev/tcp/127.0.0.1/$port" || fail "the customer-service peer does not listen on $port"
    printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
        "$1" "$2" "$(printf '%s' "$body" | wc -c)" "$body" >&5
    sed -n '/^\r$/,$p' <&5 | tail -n +2
    exec 5<&-
}
customer_statuses() { peer GET /loopback/customer/status | grep -o '"statuses":\[[0-9,]*\]'; }

BUILD_DIR=$build_dir bash "$source_dir/scripts/run" --no-build patronDesk >"$log" 2>&1 &
run_pid=$!

# 1. The agent login form: the printed agent, "记住账号" ticked, Return in the password field.
step="1 login"
wait_log 'LoginPage panelUrl: qrc:/panels/UserLogin.qml' 600 "agent login form"
agent=$(grep -o 'the sample agent logs in as "[^"]*" with the password "[^"]*"' "$log" | head -n 1)
agent_name=$(cut -d'"' -f2 <<<"$agent")
agent_password=$(cut -d'"' -f4 <<<"$agent")
[[ -n $agent_name && -n $agent_password ]] || fail "scripts/run printed no sample agent"
tivora_window 300 899 "login window"
sleep 1
# The fields and the check box keep their places; the 登录 button does not (the form's height varies), Return does.
click $((X + WIDTH / 2)) $((Y + 135))
xdotool type --delay 30 "$agent_name"
click $((X + WIDTH / 2)) $((Y + 185))
xdotool type --delay 30 "$agent_password"
click $((X + 85)) $((Y + 227))
shot login-form
click $((X + WIDTH / 2)) $((Y + 185))
xdotool key Return
wait_log 'userLogin onLoginImServerSuccessed' 300 "agent login"
wait_log 'Mainpage onCompleted.' 300 "main page"
main_window
own_photo_check "after the login"
shot main-page

# The conversation column: the "会话中" rows, 64 px each, the first one's middle 112 px below the window's top.
row_x=$((win_x + 189))
row_y() { echo $((win_y + 112 + 64 * $1)); }
# The middle of a row's photo.
row_photo_x=$((win_x + 101))
me=$(grep -o 'loginImServer .* userId [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$')
[[ -n $me ]] || fail "the engine login named no user id"
customer_key="0_${me}_9001"
# open_customer: clicks the rows from the top until the customer's conversation is the open one.
open_customer() {
    local row
    for row in 0 1 2 3 4 5 6 7; do
        click "$row_x" "$(row_y "$row")"
        for _ in $(seq 20); do
            [[ $(open_key) == "$customer_key" ]] && return 0
            sleep 0.1
        done
    done
    fail "no row of the conversation list opened $customer_key"
}

# 2. A customer writes; the agent opens the conversation and answers with Enter, which the pipeline acknowledges.
step="2 customer writes and is answered"
said=$(peer POST /loopback/customer/say '{"text":"你好，我的订单什么时候发货？"}')
grep -q '"code":1' <<<"$said" || fail "the customer could not write: $said"
wait_log "$(grep -o '"msgId":"[^"]*"' <<<"$said")" 100 "the customer's message"
open_customer
shot customer-message
sent=$(count_log "updateSendMessageState:msgId: \"$customer_key\"")
click $((win_x + 638)) $((win_y + 598))
xdotool type --delay 40 "Your order ships today."
xdotool key Return
wait_more "updateSendMessageState:msgId: \"$customer_key\"" "$sent" 100 "acknowledgement of the answer"
shot customer-answered

# 3. The customer goes offline: the row moves to "已离线" and the desk reports status 0 for the conversation; the
# customer writes again: the same row moves back to "会话中" (no second row) and the desk reports status 1.
step="3 customer offline and back"
peer POST /loopback/customer/leave | grep -q '"code":1' || fail "the customer could not leave"
wait_log "=========ConversationItem::offline========== $customer_key offline" 100 "the row moving offline"
for _ in $(seq 50); do
    [[ $(customer_statuses) == '"statuses":[0]' ]] && break
    sleep 0.1
done
[[ $(customer_statuses) == '"statuses":[0]' ]] || fail "the customer-service peer holds $(customer_statuses), not status 0"
shot customer-offline
peer POST /loopback/customer/say '{"text":"我又回来了，还在吗？"}' | grep -q '"code":1' || fail "the customer could not write again"
wait_log "=========ConversationItem::offline========== $customer_key online" 100 "the row moving back"
for _ in $(seq 50); do
    [[ $(customer_statuses) == '"statuses":[0,1]' ]] && break
    sleep 0.1
done
[[ $(customer_statuses) == '"statuses":[0,1]' ]] || fail "the customer-service peer holds $(customer_statuses), not 0 then 1"
rows=$(count_log "ConversationService::slot_addNewConversation friend getItemId: \"9001\"")
[[ $rows -eq 1 ]] || fail "the customer's conversation got $rows rows"
shot customer-back

# 4. "转移": the list of agents online opens over the main window; 客服002 chosen and "确定" sends the request; the
# apply answer closes the list.
step="4 transfer"
click_until $((win_x + 786)) $((win_y + 64)) 'ChatOutputPanel transfer account:' "the transfer request"
wait_window '会话转移列表' 50
[[ $dialog_x -gt $win_x && $dialog_y -gt $win_y ]] || fail "the transfer list opened at $dialog_x,$dialog_y, not over the main window at $win_x,$win_y"
wait_more '====customerObject===' 0 50 "the agents online"
shot transfer-list
click $((dialog_x + 112)) $((dialog_y + 223))
sleep 0.3
click_until $((dialog_x + 300)) $((dialog_y + 488)) 'SelectCardDialog userId: 1235' "the request for 客服002"
wait_log '=====onSigUIExecute=====' 100 "the apply answer"
for _ in $(seq 30); do
    window_shown '会话转移列表' || break
    sleep 0.1
done
window_shown '会话转移列表' && fail "the transfer list stays open after the apply answer"
shot transfer-answered
# The tip stands a moment longer, then closes.
for _ in $(seq 50); do
    window_shown '会话转移提示' || break
    sleep 0.1
done
window_shown '会话转移提示' && fail "the transfer tip stays open"

# 5. A quick reply of the drawer beside the chat goes into the input box.
step="5 quick reply"
click_until $((win_x + 1053)) $((win_y + 188)) 'ConversationService::setQuickReplyBody:replyBody: "您好，对不起，让您久等了"' "the quick reply"
shot quick-reply

# 6. The own profile card from the navigation's photo: no credential on it, nor anywhere in the program's output
# (the launcher's own lines, "run: …", name the sample's password).
step="6 own profile card"
click_until $((win_x + 35)) $((win_y + 44)) 'AppCommon::getUserPhotoPath:userPhoto' "the own profile card"
shot profile-card
leaked=$(grep -v '^run: ' "$log" | grep -F -e 'cs-sig-1234' -e 'cs-token-1234' -e "$agent_password" | head -n 3 || true)
[[ -z $leaked ]] || fail "a credential of the agent reached the program's output: $leaked"
xdotool key Escape
click $((win_x + 850)) $((win_y + 350))
sleep 0.5

# 7. The settings: each page of the customer-service and the system settings.
step="7 settings"
click $((win_x + 35)) $((win_y + 648))
# The settings menu: its entries' middles lie 141 px right of the window's left edge, each below the other.
setting_x=$((win_x + 141))
for entry in "QuickReplySetting 69 quick-replies" "CusterMemberMannager 113 members" "ServerSetting 156 service" \
    "GeneralSettingPage 237 general" "HotkeySetting 280 hotkeys"; do
    read -r module entry_y name <<<"$entry"
    click_until "$setting_x" $((win_y + entry_y)) "SettingPage onClicked : $module" "the settings page $module"
    shot "settings-$name"
done

# 8. "退出登录" on the general page: the web logout brings the login page back, which offers the remembered agent.
step="8 web logout"
click_until $((win_x + 411)) $((win_y + 267)) 'SettingService::logout' "the web logout"
wait_log 'LoginPage panelUrl: qrc:/panels/ShortcutLogin.qml' 100 "login page offering the remembered agent"
tivora_window 300 899 "login window"
shot logged-out

# 9. A second start offers the remembered agent; its 登录 logs in with the password the keyring remembers, while
# the customer writes.
step="9 second start"
run_again first-run.log patronDesk
shot second-start
click_remembered_login 'AccountSerivce::pcLogin url:' "agent login after clicking the remembered agent's 登录"
grep -qF '"account":"'"$agent_name"'"' "$log" || fail "the second login did not send the remembered agent"
# The customer writes while the desk starts, as soon as its engine is connected: the conversation list loads
# meanwhile.
for _ in $(seq 200); do
    early=$(peer POST /loopback/customer/say '{"text":"启动中写的"}')
    grep -q '"code":1' <<<"$early" && break
    sleep 0.05
done
grep -q '"code":1' <<<"$early" || fail "the customer could not write while the desk starts: $early"
wait_log 'Mainpage onCompleted.' 300 "main page after the second start"
main_window
own_photo_check "after the second start"
shot second-main-page

# 10. The customer writes after the second start: the message reaches the desk, whose conversation keeps its one row
# in "会话中" (a second row would show the customer's photo again below the first).
step="10 customer writes after the second start"
said=$(peer POST /loopback/customer/say '{"text":"第二次启动后还在吗？"}')
grep -q '"code":1' <<<"$said" || fail "the customer could not write after the second start: $said"
wait_log "$(grep -o '"msgId":"[^"]*"' <<<"$said")" 100 "the customer's message after the second start"
sleep 1.5
"$grab" "$home/rows.png" 10 >/dev/null || fail "no screenshot"
mapfile -t row_photos < <("$pixels" colours "$home/rows.png" "$row_photo_x,$(row_y 0)" "$row_photo_x,$(row_y 1)")
close_colours "${row_photos[0]:-#000000}" "#ff9933" || fail "the first row shows no customer photo (${row_photos[*]})"
if close_colours "${row_photos[1]:-#000000}" "${row_photos[0]}"; then
    cp "$home/rows.png" "$artifacts/desk-walk-rows-twice.png" || true
    fail "the customer's conversation shows twice in 会话中 (${row_photos[*]}; screen in desk-walk-rows-twice.png)"
fi
shot second-customer-writes
qml_check
echo "walk: all steps passed; screenshots in $artifacts"
