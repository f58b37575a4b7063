#!/usr/bin/env bash
# An agent's road through the real desk: scripts/run's launch step starts the built patronDesk with the loopback
# peers, and real mouse and key events (xdotool) drive the real window. The agent logs in with "记住账号" ticked, three
# customers write at once (through the customer-service peer, which stands for the customers' side), the first is
# answered, asks whether the service went offline (which moves nothing), goes offline when the service says so and
# comes back, and his conversation is handed to 客服002 (the list leaves the agent out; 客服002's answer is shown, and
# the conversation leaves 会话中 saying to whom); in the second customer's chat a quick reply is inserted and sent
# with Enter and the card of the colleague 客服002 is sent, the own profile card and every
# settings page open (a library text added to the own quick replies, 分类管理 from the gear beside the drawer's ×,
# an own text kept, the red hint of 新增客服 in sight and an added agent listed, a service time kept and shown again
# on reopening, 热键设置's own page), the status 忙碌 is chosen, 强制离开 moves the third customer out of 会话中 with a
# notice, the web logout leads back to the login page and the next login shows 忙碌 again; a second start, on the
# same peers, logs in with the remembered password and finds the handed-over and the ended customer under 已离线 (the
# handed-over chat says to whom) and the second customer in 会话中 with his last message, who writes once more and
# keeps one row. Then 清除所有聊天记录 says so on the login page and a third start finds no conversation; a login with "记住账号" unticked leaves a fourth start
# that asks for the name; there, without a secret store, a ticked login shows "无法保存密码" and a fifth start asks
# for the name again. The agent's own photo on the navigation bar is checked after each login. Every step saves
# desk-walk-<n>-<step>.png into the artifact folder; a failing step names itself and what it saw. Any QML error or
# warning in the program's output fails the walk.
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
    "$grab" "$artifacts/desk-walk-failed.png" 10 >/dev/null 2>&1 && echo "the screen: desk-walk-failed.png" >&2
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
# said_id <peer answer>: the message id the peer gave what the customer said; the engine's line of the received
# message names it ("msgId = <id>,"), never the words.
said_id() { grep -o '"msgId":"[^"]*"' <<<"$1" | cut -d'"' -f4; }
# customer_statuses [customer id]: the session statuses the desk reported for the customer (the first by default).
customer_statuses() { peer GET "/loopback/customer/status?customer=${1:-9001}" | grep -o '"statuses":\[[0-9,]*\]'; }
# count_like <picture> <test> <x0> <y0> <width> <height> [step]: how many points of the area (every step-th pixel,
# default 2) have a colour the test accepts: "red", "yellow", "dark" or "#rrggbb" (within 24 a channel).
count_like() {
    local picture=$1 test=$2 x0=$3 y0=$4 width=$5 height=$6 step=${7:-2} x y points=() colour r g b n=0
    for ((y = y0; y < y0 + height; y += step)); do
        for ((x = x0; x < x0 + width; x += step)); do points+=("$x,$y"); done
    done
    while read -r colour; do
        r=$((16#${colour:1:2})) g=$((16#${colour:3:2})) b=$((16#${colour:5:2}))
        case $test in
        red) ((r > 200 && g < 150 && b < 150)) && n=$((n + 1)) ;;
        yellow) ((r > 200 && g > 170 && b < 120)) && n=$((n + 1)) ;;
        dark) ((r < 128 && g < 128 && b < 128)) && n=$((n + 1)) ;;
        *) close_colours "$colour" "$test" && n=$((n + 1)) ;;
        esac
    done < <("$pixels" colours "$picture" "${points[@]}")
    echo "$n"
}
# expect_pixels <what> <test> <x0> <y0> <width> <height> [least, default 1] [step]: the screen comes to show at least
# that many such points in the area (what it awaits may still be drawn, or come over the network: the screen is
# looked at again for ten seconds), else the walk fails with the screen kept.
expect_pixels() {
    local seen
    for _ in $(seq 20); do
        "$grab" "$home/check.png" 10 >/dev/null || fail "no screenshot"
        seen=$(count_like "$home/check.png" "$2" "$3" "$4" "$5" "$6" "${8:-2}")
        ((seen >= ${7:-1})) && return 0
        sleep 0.5
    done
    cp "$home/check.png" "$artifacts/desk-walk-$shot_no-missing.png" || true
    fail "the screen shows no $1 ($seen points like $2; screen in desk-walk-$shot_no-missing.png)"
}
# expect_gone <what> <test> <x0> <y0> <width> <height>: the area comes to show no such point (looked at again for ten
# seconds), else the walk fails with the screen kept.
expect_gone() {
    local seen
    for _ in $(seq 20); do
        "$grab" "$home/check.png" 10 >/dev/null || fail "no screenshot"
        seen=$(count_like "$home/check.png" "$2" "$3" "$4" "$5" "$6")
        ((seen == 0)) && return 0
        sleep 0.5
    done
    cp "$home/check.png" "$artifacts/desk-walk-$shot_no-unexpected.png" || true
    fail "the screen still shows $1 ($seen points like $2; screen in desk-walk-$shot_no-unexpected.png)"
}
# expect_no_pixels <what> <test> <x0> <y0> <width> <height>: the area shows no such point.
expect_no_pixels() {
    local seen
    "$grab" "$home/check.png" 10 >/dev/null || fail "no screenshot"
    seen=$(count_like "$home/check.png" "$2" "$3" "$4" "$5" "$6")
    if ((seen > 0)); then
        cp "$home/check.png" "$artifacts/desk-walk-$shot_no-unexpected.png" || true
        fail "the screen still shows $1 ($seen points like $2; screen in desk-walk-$shot_no-unexpected.png)"
    fi
}
# expect_closed <name> <tenths of a second> <what>: the window of that exact name comes to be closed, else the walk
# fails saying what stayed.
expect_closed() {
    for _ in $(seq "$2"); do
        window_shown "$1" || return 0
        sleep 0.1
    done
    fail "$3"
}
# start_again <saved log> <login panel> [VAR=value...]: ends the program and the peers, keeps the output so far as
# <saved log> in the home folder, starts scripts/run again (new peers) with the given environment and waits for its
# login window with that panel.
start_again() {
    local saved=$1 panel=$2
    shift 2
    kill -TERM "$run_pid"
    wait "$run_pid" 2>/dev/null || true
    stop_shared_peers
    mv "$log" "$home/$saved"
    env "$@" BUILD_DIR="$build_dir" bash "$source_dir/scripts/run" --no-build patronDesk >"$log" 2>&1 &
    run_pid=$!
    wait_log "LoginPage panelUrl: qrc:/panels/$panel" 600 "login page with $panel"
    tivora_window 300 899 "login window"
}
# The dialogs of the desk (320 x 180) stand centred over the main window; their confirming button lies at the right
# of their foot.
confirm_over_main() {
    main_window
    click $((win_x + (WIDTH - 320) / 2 + 234)) $((win_y + (HEIGHT - 180) / 2 + 147))
}
# login_form_empty: the agent login form offers no name (its account field shows no dark text).
login_form_empty() {
    "$grab" "$home/form.png" 10 >/dev/null || fail "no screenshot"
    local dark
    dark=$(count_like "$home/form.png" dark $((X + WIDTH / 2 - 105)) $((Y + 128)) 90 14 1)
    ((dark == 0)) || fail "the login form offers a name ($dark dark points in the account field)"
}

# The peers of the first two starts, started apart from the program: the second start meets what the first left
# with them, as a deployment's service keeps it. The later starts get peers of their own.
peers_log=$home/peers.log
BUILD_DIR=$build_dir bash "$source_dir/scripts/run" --no-build --peers-only patronDesk >"$peers_log" 2>&1 &
peers_run_pid=$!
stop_shared_peers() {
    [[ -n $peers_run_pid ]] || return 0
    kill -TERM "$peers_run_pid" 2>/dev/null || true
    wait "$peers_run_pid" 2>/dev/null || true
    peers_run_pid=""
}
trap 'status=$?; stop_shared_peers; (exit $status); finish' EXIT
for _ in $(seq 600); do
    grep -q 'run: the loopback peers serve until this script ends' "$peers_log" && break
    kill -0 "$peers_run_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q 'run: the loopback peers serve until this script ends' "$peers_log" ||
    fail "the loopback peers did not start: $(tail -n 5 "$peers_log")"
shared_ini=$home/shared-server.ini
cp "$build_dir/server.ini" "$shared_ini"
BUILD_DIR=$build_dir bash "$source_dir/scripts/run" --no-build patronDesk "$shared_ini" >"$log" 2>&1 &
run_pid=$!

# 1. The agent login form: the printed agent, "记住账号" ticked, Return in the password field.
step="1 login"
wait_log 'LoginPage panelUrl: qrc:/panels/UserLogin.qml' 600 "agent login form"
agent=$(grep -o 'the sample agent logs in as "[^"]*" with the password "[^"]*"' "$peers_log" | head -n 1)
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
second_key="0_${me}_9002"
third_key="0_${me}_9003"
# open_customer [key]: clicks the rows from the top until the customer's conversation (the first's by default) is
# the open one.
open_customer() {
    local row key=${1:-$customer_key}
    for row in 0 1 2 3 4 5 6 7; do
        click "$row_x" "$(row_y "$row")"
        for _ in $(seq 20); do
            [[ $(open_key) == "$key" ]] && return 0
            sleep 0.1
        done
    done
    fail "no row of the conversation list opened $key"
}

# 2. Three customers write at once, each into a row of his own; the agent opens the first one's conversation and
# answers with Enter, which the pipeline acknowledges.
step="2 customers write and one is answered"
for customer in 9003 9002 9001; do
    said=$(peer POST /loopback/customer/say '{"text":"你好，我的订单什么时候发货？","customer":"'$customer'"}')
    grep -q '"code":1' <<<"$said" || fail "the customer $customer could not write: $said"
    wait_log "msgId = $(said_id "$said")," 100 "the message of the customer $customer"
done
for customer in 9001 9002 9003; do
    wait_log "ConversationService::slot_addNewConversation friend getItemId: \"$customer\"" 50 "the row of $customer"
    rows=$(count_log "ConversationService::slot_addNewConversation friend getItemId: \"$customer\"")
    [[ $rows -eq 1 ]] || fail "the customer $customer got $rows rows"
done
open_customer
shot customer-message
sent=$(count_log "updateSendMessageState:msgId: \"$customer_key\"")
click $((win_x + 638)) $((win_y + 598))
xdotool type --delay 40 "Your order ships today."
xdotool key Return
wait_more "updateSendMessageState:msgId: \"$customer_key\"" "$sent" 100 "acknowledgement of the answer"
shot customer-answered

# 3. The customer asks whether the service went offline: his words move nothing, and the service is told nothing.
# Then the service says he left: the row moves to "已离线" and the desk reports status 0 for the conversation; the
# customer writes again: the service announces him back, the same row moves back to "会话中" (no second row) and the
# desk reports status 1.
step="3 customer offline and back"
said=$(peer POST /loopback/customer/say '{"text":"你们客服是不是已离线了？"}')
grep -q '"code":1' <<<"$said" || fail "the customer could not ask: $said"
wait_log "msgId = $(said_id "$said")," 100 "the customer's question"
sleep 1.5
grep -qF "conversation notice $customer_key" "$log" && fail "the customer's words moved his conversation"
[[ $(customer_statuses) == '"statuses":[]' ]] || fail "the customer's words reported $(customer_statuses)"
shot customer-asks
peer POST /loopback/customer/leave | grep -q '"code":1' || fail "the customer could not leave"
wait_log "ConversationService: conversation notice $customer_key offline" 100 "the row moving offline"
for _ in $(seq 50); do
    [[ $(customer_statuses) == '"statuses":[0]' ]] && break
    sleep 0.1
done
[[ $(customer_statuses) == '"statuses":[0]' ]] || fail "the customer-service peer holds $(customer_statuses), not status 0"
shot customer-offline
peer POST /loopback/customer/say '{"text":"我又回来了，还在吗？"}' | grep -q '"code":1' || fail "the customer could not write again"
wait_log "ConversationService: conversation notice $customer_key online" 100 "the row moving back"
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
# The agent is not offered to himself: his colleague 客服002 heads the list, with his photo.
grep -F '====customerObject===' "$log" | grep -q 'serviceId 1234$' && fail "the transfer list offers the agent himself"
expect_pixels "客服002's photo at the head of the transfer list" "$("$pixels" ground agent02)" \
    $((dialog_x + 50)) $((dialog_y + 165)) 24 20
click $((dialog_x + 113)) $((dialog_y + 175))
sleep 0.3
click_until $((dialog_x + 300)) $((dialog_y + 488)) 'SelectCardDialog userId: 1235' "the request for 客服002"
wait_log '=====onSigUIExecute=====' 100 "the apply answer"
expect_closed '会话转移列表' 30 "the transfer list stays open after the apply answer"
# 客服002 answers through the service: the waiting tip gives way to the outcome, with its green mark.
wait_log 'MainPage transfer answer: 会话转移成功!' 100 "客服002's answer"
sleep 0.3
wait_window '会话转移提示' 20
expect_pixels "the mark of the transfer's outcome" "#60cb3f" $((dialog_x + 120)) $((dialog_y + 22)) 20 24
shot transfer-outcome dim
# The tips stand a moment longer, then close.
expect_closed '会话转移提示' 50 "the transfer tip stays open"
# The conversation is 客服002's now: it leaves 会话中 with a line naming him.
wait_log "ConversationService::handOverConversation $customer_key to 客服002" 20 "the handed-over conversation"
shot transfer-handed-over

# 5. In the second customer's chat, a quick reply of the drawer beside it goes into the input box, which keeps the
# focus: Enter sends it.
step="5 quick reply"
open_customer "$second_key"
sleep 1
sent=$(count_log "updateSendMessageState:msgId: \"$second_key\"")
click_until $((win_x + 1053)) $((win_y + 188)) 'ConversationService::setQuickReplyBody:replyBody: <text of 12 chars>' "the quick reply"
shot quick-reply
xdotool key Return
wait_more "updateSendMessageState:msgId: \"$second_key\"" "$sent" 100 "the quick reply sent with Enter"

# 5b. 名片 in the chat toolbar: the card chooser lists the agent's contact 客服002, whose card goes to the customer.
step="5b card"
sent=$(count_log "updateSendMessageState:msgId: \"$second_key\"")
click $((win_x + 517)) $((win_y + 523))
wait_window '选择要发送的名片' 50
shot card-chooser
click $((dialog_x + 118)) $((dialog_y + 143))
sleep 0.3
click_until $((dialog_x + 283)) $((dialog_y + 476)) 'ConversationService::sendCard,account.userId:' "the card sent"
wait_more "updateSendMessageState:msgId: \"$second_key\"" "$sent" 100 "acknowledgement of the card"
sleep 1
expect_pixels "客服002's card in the chat" "$("$pixels" ground agent02)" $((win_x + 640)) $((win_y + 90)) 120 420 1 4
shot card-sent

# 6. The own profile card from the navigation's photo: no credential on it, nor anywhere in the program's output
# (the launcher's own lines, "run: …", name the sample's password).
step="6 own profile card"
click_until $((win_x + 35)) $((win_y + 44)) 'AppCommon::getUserPhotoPath:userPhoto' "the own profile card"
shot profile-card
leaked=$(grep -v '^run: ' "$log" | grep -F -e 'cs-sig-1234' -e 'cs-token-1234' -e "$agent_password" | head -n 3 || true)
[[ -z $leaked ]] || fail "a credential of the agent reached the program's output: $leaked"
xdotool key Escape
# A click on the empty title bar closes the card (the chat below holds a card of its own, which a click opens).
click $((win_x + 700)) $((win_y + 21))
sleep 0.5

# 7. The settings: each page of the customer-service and the system settings.
click $((win_x + 35)) $((win_y + 648))
# The settings menu: its entries' middles lie 141 px right of the window's left edge, each below the other.
setting_x=$((win_x + 141))
open_setting() {
    click_until "$setting_x" $((win_y + $2)) "SettingPage onClicked : $1" "the settings page $1"
    main_window
}

# 快捷回复设置: a text of the library joins the agent's own ("已添加" once the service kept it); "编辑" opens them in
# the drawer, whose gear (clear of the drawer's ×) opens 分类管理 and whose pen keeps a text of the agent's own words.
step="7 settings: quick replies"
open_setting QuickReplySetting 69
shot settings-quick-replies
click_until $((win_x + 910)) $((win_y + 182)) 'addNormQuickReplyToCustom jsonObject: status 200' "the library text added"
grep 'addNormQuickReplyToCustom jsonObject: status 200' "$log" | grep -q '{code=1}$' || fail "the service did not take the library text"
# The page then asks the service for the agent's own texts again; their answer turns 添加 into 已添加.
expect_gone "添加 beside the text the agent added" "#3d7eff" $((win_x + 890)) $((win_y + 176)) 40 12
click_until $((win_x + 919)) $((win_y + 69)) 'getCustomQuickReplys' "the own quick replies in the drawer"
sleep 1
main_window
click $((win_x + 1176)) $((win_y + 29))
wait_window '分类管理' 50
shot category-management
click $((dialog_x + 299)) $((dialog_y + 347))
expect_closed '分类管理' 50 "分类管理 stays open after 确定"
click $((win_x + 1149)) $((win_y + 29))
wait_window '编辑自定义消息' 50
click $((dialog_x + 199)) $((dialog_y + 198))
xdotool type --delay 30 "One moment please"
asked=$(count_log 'getCustomQuickReplys jsonObject: status 200')
click_until $((dialog_x + 340)) $((dialog_y + 296)) 'EditCustomMsgPage: kept' "the own text kept"
expect_closed '编辑自定义消息' 50 "编辑自定义消息 stays open after the text was kept"
# The service keeps it among the agent's texts, and the drawer asks for them again.
peer GET /csQuickReply/v1/pc/getCustomQuickReplys | grep -qF 'One moment please' ||
    fail "the own text is not among the agent's quick replies"
wait_more 'getCustomQuickReplys jsonObject: status 200' "$asked" 100 "the drawer asking for the texts again"
shot own-quick-reply
# No quick reply, of the service's library or the agent's own, is in the program's output or its log files: the
# answers that carry them are described by their codes and lengths.
for words in "One moment please" 您好，对不起，让您久等了 我是1024号客服; do
    found=$(grep -rlF --include='*.log' -- "$words" "$log" "$HOME" 2>/dev/null | head -n 3 || true)
    [[ -z $found ]] || fail "the quick reply \"$words\" is in $found"
done

# 客服成员管理: the service's agents; 新增客服's red hint stands in sight above 添加; an added agent is listed.
step="7 settings: members"
open_setting CusterMemberMannager 113
wait_log 'CustomerMannagerPage agents: 3' 50 "the service's agents"
shot settings-members
click $((win_x + 807)) $((win_y + 68))
wait_window '新增客服' 50
click $((dialog_x + 246)) $((dialog_y + 83))
xdotool type --delay 20 13800000001
click $((dialog_x + 246)) $((dialog_y + 136))
xdotool type --delay 20 pass-0909
click $((dialog_x + 246)) $((dialog_y + 187))
xdotool type --delay 20 pass-0908
click $((dialog_x + 209)) $((dialog_y + 479))
sleep 0.5
expect_pixels "the hint 密码不一致! of 新增客服" red $((dialog_x + 170)) $((dialog_y + 430)) 80 14 3
shot add-agent-hint
click $((dialog_x + 246)) $((dialog_y + 187))
xdotool key ctrl+a
xdotool type --delay 20 pass-0909
click $((dialog_x + 246)) $((dialog_y + 240))
xdotool type --delay 20 "Zhao Liu"
click $((dialog_x + 246)) $((dialog_y + 344))
xdotool type --delay 20 "Desk 009"
click_until $((dialog_x + 209)) $((dialog_y + 479)) 'CustomerMannagerPage agents: 4' "the added agent listed"
expect_closed '新增客服' 50 "新增客服 stays open after the agent was added"
shot agent-added

# 服务设置: a service time kept by the service is shown, also when the window is opened again.
step="7 settings: service time"
open_setting ServerSetting 156
shot settings-service
click $((win_x + 596)) $((win_y + 114))
wait_window '服务时间设置' 50
click $((dialog_x + 123)) $((dialog_y + 75))
xdotool key ctrl+a
xdotool type --delay 40 0930
click_until $((dialog_x + 359)) $((dialog_y + 286)) 'CustomerServerSettingPage shows: 客服服务时间： 每天09:30 - 18:00' \
    "the kept service time"
expect_closed '服务时间设置' 50 "服务时间设置 stays open after the time was kept"
click $((win_x + 596)) $((win_y + 114))
wait_window '服务时间设置' 50
wait_log 'CustomerServerTimeSettingPage starts from: 09:30 - 18:00' 50 "the kept time in the reopened window"
shot service-time-reopened
click $((dialog_x + 267)) $((dialog_y + 286))
sleep 0.5

step="7 settings: general and hot keys"
open_setting GeneralSettingPage 237
shot settings-general
# 热键设置 shows its own page: the send key's choice, Enter ticked, where the general page has nothing.
open_setting HotkeySetting 280
expect_pixels "the send key's choice of 热键设置" dark $((win_x + 420)) $((win_y + 115)) 20 16 1 3
shot settings-hotkeys

# 7b. The status 忙碌, taken once the service accepted it.
step="7b busy"
click $((win_x + 447)) $((win_y + 21))
sleep 0.5
click_until $((win_x + 493)) $((win_y + 75)) 'MainPage status: 忙碌' "the status 忙碌"
expect_pixels "the status 忙碌 in the title bar" yellow $((win_x + 405)) $((win_y + 14)) 36 14 3
shot busy

# 7c. 结束会话 → 强制离开 in the third customer's chat: the conversation leaves 会话中 for the offline group, with a
# notice, and the service is told.
step="7c stop session"
click $((win_x + 35)) $((win_y + 117))
sleep 0.5
open_customer "$third_key"
main_window
click $((win_x + 861)) $((win_y + 64))
sleep 0.5
confirm_over_main
wait_log 'DeskNotice: 会话已结束' 50 "the notice of the ended session"
sleep 0.5
expect_pixels "the notice of the ended session" "#eaf6e5" $((win_x + 560)) $((win_y + 108)) 80 12
for _ in $(seq 50); do
    [[ $(customer_statuses 9003) == '"statuses":[0]' ]] && break
    sleep 0.1
done
[[ $(customer_statuses 9003) == '"statuses":[0]' ]] || fail "the service holds $(customer_statuses 9003) for the ended session"
shot session-stopped

# 8. "退出登录" on the general page: the web logout brings the login page back, which offers the remembered agent.
step="8 web logout"
click $((win_x + 35)) $((win_y + 648))
open_setting GeneralSettingPage 237
click_until $((win_x + 411)) $((win_y + 267)) 'SettingService::logout' "the web logout"
wait_log 'LoginPage panelUrl: qrc:/panels/ShortcutLogin.qml' 100 "login page offering the remembered agent"
tivora_window 300 899 "login window"
shot logged-out

# 8b. The remembered agent logs in again in the same run: the status is the one the service holds, 忙碌.
step="8b busy after a new login"
lines=$(log_lines)
click_remembered_login 'AccountSerivce::pcLogin url:' "the remembered agent's login in the same run"
wait_main_page "$lines"
main_window
tail -n "+$((lines + 1))" "$log" | grep -q 'MainPage status at login: 忙碌' || fail "the new login does not show 忙碌"
sleep 0.5
expect_pixels "the status 忙碌 after a new login" yellow $((win_x + 405)) $((win_y + 14)) 36 14 3
shot busy-after-login

# 9. A second start, on the same peers, offers the remembered agent; its 登录 logs in with the password the keyring
# remembers, while the second customer writes (the first one's words go to 客服002 now).
step="9 second start"
kill -TERM "$run_pid"
wait "$run_pid" 2>/dev/null || true
mv "$log" "$home/first-run.log"
BUILD_DIR=$build_dir bash "$source_dir/scripts/run" --no-build patronDesk "$shared_ini" >"$log" 2>&1 &
run_pid=$!
wait_log 'LoginPage panelUrl: qrc:/panels/ShortcutLogin.qml' 600 "login page offering the remembered account"
tivora_window 300 899 "login window"
shot second-start
click_remembered_login 'AccountSerivce::pcLogin url:' "agent login after clicking the remembered agent's 登录"
grep -qF "AccountSerivce::pcLogin account: $agent_name" "$log" || fail "the second login did not send the remembered agent"
# The customer writes while the desk starts, as soon as its engine is connected: the conversation list loads
# meanwhile.
for _ in $(seq 200); do
    early=$(peer POST /loopback/customer/say '{"text":"启动中写的","customer":"9002"}')
    grep -q '"code":1' <<<"$early" && break
    sleep 0.05
done
grep -q '"code":1' <<<"$early" || fail "the customer could not write while the desk starts: $early"
wait_log 'Mainpage onCompleted.' 300 "main page after the second start"
main_window
own_photo_check "after the second start"
shot second-main-page

# 9b. Where the service left them: the customer handed to 客服002 and the one whose session was ended stand under
# 已离线, the second customer in 会话中, his row showing its last message; the handed-over chat says to whom.
step="9b sessions after the restart"
wait_log "DeskConversations: $customer_key stands under 已离线 ( handed over )" 100 "the handed-over customer under 已离线"
wait_log "DeskConversations: $third_key stands under 已离线 ( ended )" 100 "the ended customer under 已离线"
expect_pixels "the second customer's photo heading 会话中" "$("$pixels" ground 9002)" $((row_photo_x - 6)) \
    $(($(row_y 0) - 6)) 12 12
expect_pixels "the second customer's last message in his row" "#999999" $((win_x + 133)) $(($(row_y 0) + 6)) 150 12 5 1
shot sessions-after-restart
# The 已离线 rows lie below the group's heading: each is clicked until the handed-over conversation is the open one.
for offline_y in 208 272 336; do
    click "$row_x" $((win_y + offline_y))
    for _ in $(seq 20); do
        [[ $(open_key) == "$customer_key" ]] && break 2
        sleep 0.1
    done
done
[[ $(open_key) == "$customer_key" ]] || fail "no row under 已离线 opened $customer_key"
expect_pixels "the line naming 客服002 in the handed-over chat" "#fff4e8" $((win_x + 400)) $((win_y + 472)) 300 24
shot handed-over-after-restart

# 10. The customer writes after the second start: the message reaches the desk, whose conversation keeps its one row
# in "会话中" (a second row would show the customer's photo again below the first).
step="10 customer writes after the second start"
said=$(peer POST /loopback/customer/say '{"text":"第二次启动后还在吗？","customer":"9002"}')
grep -q '"code":1' <<<"$said" || fail "the customer could not write after the second start: $said"
wait_log "msgId = $(said_id "$said")," 100 "the customer's message after the second start"
sleep 1.5
"$grab" "$home/rows.png" 10 >/dev/null || fail "no screenshot"
# Sampled at the photos' upper left, on their grounds (a drawn person is white in the middle).
mapfile -t row_photos < <("$pixels" colours "$home/rows.png" "$((row_photo_x - 10)),$(($(row_y 0) - 10))" \
    "$((row_photo_x - 10)),$(($(row_y 1) - 10))")
close_colours "${row_photos[0]:-#000000}" "$("$pixels" ground 9002)" ||
    fail "the first row shows no customer photo (${row_photos[*]})"
if close_colours "${row_photos[1]:-#000000}" "${row_photos[0]}"; then
    cp "$home/rows.png" "$artifacts/desk-walk-rows-twice.png" || true
    fail "the customer's conversation shows twice in 会话中 (${row_photos[*]}; screen in desk-walk-rows-twice.png)"
fi
shot second-customer-writes

# 11. 清除所有聊天记录: the engine logs the agent out to let go of his history, which is then removed; the login page
# says so.
step="11 clear the history"
click $((win_x + 35)) $((win_y + 648))
setting_x=$((win_x + 141))
open_setting GeneralSettingPage 237
click $((win_x + 489)) $((win_y + 216))
sleep 0.5
before=$(count_log 'LoginPage panelUrl: qrc:/panels/ShortcutLogin.qml')
confirm_over_main
wait_log 'SettingService::clearCache' 50 "the clearing"
wait_more 'LoginPage panelUrl: qrc:/panels/ShortcutLogin.qml' "$before" 200 "the login page after clearing"
grep -q 'DeskNotice: 聊天记录已清除' "$log" || fail "no notice says the history is gone"
# Nothing of the conversations is left: neither the program's output nor a file it keeps in the data folder (the
# logs it writes stay) holds the words the customers and the agent wrote.
for words in "Your order ships today." 我的订单什么时候发货 你们客服是不是已离线了 我又回来了 启动中写的 第二次启动后还在吗; do
    grep -qF -- "$words" "$log" "$home"/*.log && fail "the program's output holds the words \"$words\""
    left=$(grep -rlF -- "$words" "$HOME/Documents" 2>/dev/null | head -n 3 || true)
    [[ -z $left ]] || fail "the words \"$words\" are left after the clearing in $left"
done
tivora_window 300 899 "login window"
sleep 0.5
expect_pixels "the login page's notice that the history is gone" "#eaf6e5" $((X + WIDTH / 2 - 60)) $((Y + 10)) 120 6
shot history-cleared

# 12. A third start: the remembered agent logs in and finds none of the conversations of before.
step="12 third start"
start_again second-run.log ShortcutLogin.qml
lines=$(log_lines)
click_remembered_login 'AccountSerivce::pcLogin url:' "the remembered agent's login after clearing"
wait_main_page "$lines"
main_window
sleep 1.5
first_row=$(row_y 0)
expect_no_pixels "a conversation of before in 会话中" "#ff9933" $((row_photo_x - 8)) $((first_row - 8)) 16 16
shot history-gone

# 13. A login with "记住账号" unticked (切换账户 gives the empty form) forgets the agent: the next start asks for
# the name. That start has no secret store.
step="13 unticked"
click $((win_x + 35)) $((win_y + 648))
setting_x=$((win_x + 141))
open_setting GeneralSettingPage 237
before=$(count_log 'LoginPage panelUrl: qrc:/panels/ShortcutLogin.qml')
click_until $((win_x + 411)) $((win_y + 267)) 'SettingService::logout' "the web logout"
wait_more 'LoginPage panelUrl: qrc:/panels/ShortcutLogin.qml' "$before" 100 "login page offering the remembered agent"
tivora_window 300 899 "login window"
sleep 0.5
click $((X + WIDTH / 2)) $((Y + 384))
sleep 1
click $((X + WIDTH / 2)) $((Y + 135))
xdotool type --delay 30 "$agent_name"
click $((X + WIDTH / 2)) $((Y + 185))
xdotool type --delay 30 "$agent_password"
shot unticked-form
lines=$(log_lines)
xdotool key Return
wait_main_page "$lines"
start_again third-run.log UserLogin.qml DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-session-bus"
sleep 1
login_form_empty
shot unticked-next-start

# 14. Without a secret store a ticked login says that the password cannot be kept, and the next start asks for the
# name again.
step="14 no secret store"
click $((X + WIDTH / 2)) $((Y + 135))
xdotool type --delay 30 "$agent_name"
click $((X + WIDTH / 2)) $((Y + 185))
xdotool type --delay 30 "$agent_password"
click $((X + 85)) $((Y + 227))
lines=$(log_lines)
xdotool key Return
wait_main_page "$lines"
main_window
wait_log 'DeskNotice: 无法保存密码' 50 "the notice that the password is not kept"
sleep 0.5
expect_pixels "the notice that the password is not kept" "#fdecec" $((win_x + 480)) $((win_y + 92)) 240 8
shot no-secret-store
start_again fourth-run.log UserLogin.qml DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-session-bus"
sleep 1
login_form_empty
shot no-secret-store-next-start
qml_check
echo "walk: all steps passed; screenshots in $artifacts"
