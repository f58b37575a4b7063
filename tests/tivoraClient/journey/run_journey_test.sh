#!/usr/bin/env bash
# A user's journey through the real client: scripts/run's launch step starts the built client with the loopback
# peers and their world, and real mouse and key events (xdotool) drive the real window. Every step saves a
# screenshot journey-<n>-<step>.png into the artifact folder; a failing step names itself and what it saw.
# The client, the peers and (through private-display.sh) the X server end with the test, also on failure.
# The journey: the QR login, the conversation list with the world's photos, reading, ten texts and a picture to the
# answering friend, the history scrolled back to its first message, the contacts in pinyin order, the friend
# application, logout from the settings and a second and a third start that log in again through the remembered
# account and show the unread counts the first start left. No start prints a key missing from server.ini or a
# picture that could not be loaded.
# Arguments: <source folder> <build folder> <grab tool> <artifact folder>
set -euo pipefail
source_dir=$1
build_dir=$2
grab=$3
artifacts=$4

source "$(dirname "${BASH_SOURCE[0]}")/../launch/run_support.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../launch/window_walk.sh"
walk_label=journey
step="start"
fail() {
    echo "FAILED at step '$step': $*" >&2
    echo "---- last lines of scripts/run output ----" >&2
    tail -n 60 "$log" >&2 || true
    exit 1
}
shot_prefix=journey
walk_begin
# no_faults_in_log: the run's output names no deployment key missing from server.ini and no picture QML could not
# load.
no_faults_in_log() {
    local missing pictures
    missing=$(grep -F 'missing in' "$log" | grep -F 'server.ini' | head -n 3 || true)
    [[ -z $missing ]] || fail "the start names keys missing from server.ini: $missing"
    pictures=$(grep -F 'QML Image' "$log" | head -n 3 || true)
    [[ -z $pictures ]] || fail "pictures that did not load: $pictures"
}
# list_rows: the rows of the conversation lists loaded in this start, one per conversation (its last load), as the
# client's per-record lines name them: "<conversation id> <last message state> <unread count>".
list_rows() {
    grep -o 'slot_getConversationList,conversationId: [^,]*,lastMsgType: [0-9-]*,lastMsgState: [0-9-]*,unreadCount: [0-9-]*' "$log" |
        sed 's/.*conversationId: \([^,]*\),lastMsgType: [0-9-]*,lastMsgState: \([0-9-]*\),unreadCount: \([0-9-]*\)/\1 \2 \3/' |
        awk '{ row[$1] = $0 } END { for (id in row) print row[id] }'
}
# unread_total: the unread messages of the conversation list the client loaded.
unread_total() { echo $(($(list_rows | awk '{ print $3 }' | paste -sd+))); }
# wait_list <count>: waits until the loaded list's rows name that many conversations.
wait_list() {
    for _ in $(seq 100); do
        [[ $(list_rows | wc -l) -ge $1 ]] && return 0
        sleep 0.1
    done
}
# account_lock_held: true while a process holds the account's guard.
account_lock_held() {
    local lock
    for lock in "$XDG_RUNTIME_DIR"/tivora_*.lock; do
        [[ -e $lock ]] || continue
        flock -n "$lock" true || return 0
    done
    return 1
}

BUILD_DIR=$build_dir bash "$source_dir/scripts/run" --no-build >"$log" 2>&1 &
run_pid=$!

# 1. First start: the QR panel shows, the peers' phone scans and confirms, the main page opens.
step="1 login"
wait_log 'LoginPage panelUrl:' 600 "login window"
wait_log 'QRCodeView::setText' 600 "QR code on the login panel"
shot login-qr
wait_log 'QRCodeLogin scanned by' 900 "scan of the QR code"
wait_log 'mainWindow onLoginSucceed' 900 "login"
wait_main_page
wait_log 'app getConversationListCallback code: 0' 600 "conversation list"
wait_list 7
main_window
shot main-page

# The main window's layout: the navigation bar (64 px), then the conversation list, one 64 px row per
# conversation below the search field (rows start 49 px down).
row_x=$((win_x + 176))
row_y() { echo $((win_y + 81 + 64 * $1)); }
# 2. The conversation list holds the world's seven conversations; 张伟's (3) and the group's with the
# @-mention (2) are unread, 5 in all on the navigation's badge (seen on the screenshot).
step="2 conversation list"
conversations=$(list_rows | wc -l)
[[ $conversations -eq 7 ]] || fail "the client's conversation list holds $conversations conversations, not 7: $(list_rows)"
unread=$(unread_total)
[[ $unread -eq 5 ]] || fail "the conversations hold $unread unread messages, not 5: $(list_rows)"
# Each row's avatar is the world's photo of its user or group (drawn by the peers, served by the object-storage
# peer), not a placeholder: the ground of the picture, sampled at its upper left, has the colour the world drew
# it in. The pictures load over the network: the screen is looked at again until they are in.
avatar_seeds=(20015 30002 30001 20016 20011 20010 20050)
avatars_seen=""
avatars_are_the_worlds() {
    local points=() seen drawn i
    for i in "${!avatar_seeds[@]}"; do points+=("$((win_x + 91)),$(($(row_y "$i") - 12))"); done
    "$grab" "$home/avatars.png" 10 >/dev/null || return 1
    mapfile -t seen < <("$pixels" colours "$home/avatars.png" "${points[@]}")
    mapfile -t drawn < <("$pixels" ground "${avatar_seeds[@]}")
    avatars_seen="seen ${seen[*]}, drawn ${drawn[*]}"
    for i in "${!avatar_seeds[@]}"; do
        close_colours "${seen[i]:-#000000}" "${drawn[i]}" || return 1
    done
}
for _ in $(seq 20); do
    avatars_are_the_worlds && break
    sleep 0.5
done
if ! avatars_are_the_worlds; then
    cp "$home/avatars.png" "$artifacts/journey-avatars-not-the-worlds.png" || true
    fail "the rows' avatars are not the world's photos ($avatars_seen; screen in journey-avatars-not-the-worlds.png)"
fi
shot conversation-list
# The pinned conversation (李娜's) is the first row, though four others have newer messages.
me=$(grep -o 'loginImServer .* userId [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$')
click "$row_x" "$(row_y 0)"
for _ in $(seq 50); do
    [[ $(open_key) == "0_${me}_20015" ]] && break
    sleep 0.1
done
[[ $(open_key) == "0_${me}_20015" ]] || fail "the first row opened \"$(open_key)\", not the pinned 0_${me}_20015"

# 3. Opening 张伟's conversation (fifth row) reads it: the engine's read receipt completes only once the
# pipeline peer has answered it; the badge leaves the row and the navigation counts 2 (seen on the screenshot).
step="3 open unread conversation"
click "$row_x" "$(row_y 4)"
# The receipt's completion: its code, then its text, then what it reported read (up to 张伟's 24th message).
receipt='msgSequence=24, toId=20011}'
for _ in $(seq 100); do
    grep -A2 -F 'setMsgReadeCallback:code: 0' "$log" | grep -qF -- "$receipt" && break
    sleep 0.1
done
grep -A2 -F 'setMsgReadeCallback:code: 0' "$log" | grep -qF -- "$receipt" ||
    fail "no read receipt of 张伟's conversation answered by the pipeline within 10 s of clicking its row"
[[ $(open_key) == "0_${me}_20011" ]] || fail "the fifth row opened \"$(open_key)\", not 张伟's 0_${me}_20011"
shot open-zhangwei

# 4. Ten texts to the answering friend 回声 (sixth row), sent with Enter two seconds apart, get ten answers in the
# open chat: none is refused or lost.
step="4 texts to the answering friend"
opened=$(count_log "ChatOutputPanel onCompleted itemKey: 0_${me}_20010 ")
click "$row_x" "$(row_y 5)"
wait_more "ChatOutputPanel onCompleted itemKey: 0_${me}_20010 " "$opened" 50 "回声's chat"
click $((win_x + 600)) $((win_y + 620))
text="journey hello $$"
# The answers are counted as the world says it makes them and as the engine receives them: the words themselves
# are in no log.
answers=$(count_log 'loopback world: 20010 answers a text of')
received=$(count_log 'Receive Single message from user id = 20010,')
for n in $(seq 10); do
    xdotool type --delay 40 "$text $n"
    xdotool key Return
    sleep 2
done
wait_more 'loopback world: 20010 answers a text of' $((answers + 9)) 300 "回声's answers to the ten texts"
wait_more 'Receive Single message from user id = 20010,' $((received + 9)) 300 "the ten answers of 回声 received"
grep -qF "$text" "$log" && fail "the texts sent are in the program's output"
refused=$(grep -F 'sendMessageFailed' "$log" | head -n 3 || true)
[[ -z $refused ]] || fail "texts were refused: $refused"
[[ $(open_key) == "0_${me}_20010" ]] || fail "the sixth row opened \"$(open_key)\", not 回声's 0_${me}_20010"
shot echo-answer

# The chat page's layout: the tool bar's 图片 button (the second) and the 发送 button, measured from the window's
# top left corner.
picture_button_x=$((win_x + 381)) picture_button_y=$((win_y + 523))
send_button_x=$((win_x + 900)) send_button_y=$((win_y + 671))

# 5. A picture to 回声 through the picture button's file dialog, answered by typing the file's path as a person
# would, then 发送: the client uploads it to the storage peer, the pipeline peer acknowledges the 1103 and the
# message turns sent; 回声 fetches the picture from the storage peer and answers with its size in bytes, which
# is the file's own. No text leaves beside the picture.
step="5 picture to the answering friend"
picture=$home/journey-picture.png
cp "$source_dir/tivoraClient/images/gif/02_toukui.png" "$picture"
picture_size=$(stat -c %s "$picture")
click "$picture_button_x" "$picture_button_y"
wait_window '打开' 100
wait_focus '打开' 100
inserted=$(count_log '"AsyncFileIconToImageResponse m_image.isNull:" false')
xdotool type --delay 20 "$picture"
confirm_dialog '打开'
wait_more '"AsyncFileIconToImageResponse m_image.isNull:" false' "$inserted" 100 "the picture in the input box"
sleep 0.5
texts=$(count_log 'loopback world: 20010 answers a text of')
uploads=$(count_log 'app:ossCloudProcessCallback: uploaded')
click "$send_button_x" "$send_button_y"
wait_log "loopback world: 20010 answers a picture of $picture_size bytes" 300 \
    "回声's answer naming the picture's $picture_size bytes"
wait_more 'app:ossCloudProcessCallback: uploaded' "$uploads" 50 "upload of the picture"
picture_id=$(grep -o 'app:ossCloudProcessCallback: uploaded "[^"]*"' "$log" | tail -n 1 | cut -d'"' -f2)
# The acknowledgement may reach the page after the answer: the row turns sent within seconds.
wait_log "updateSendMessageState:msgId: \"0_${me}_20010\" \"$picture_id\" 2" 100 \
    "the picture's message $picture_id turning sent"
sleep 1.5
[[ $(count_log 'loopback world: 20010 answers a text of') -eq $texts ]] ||
    fail "a text left beside the picture and 回声 answered it"
shot picture-sent

# 5b. A file put into the input through the file button's dialog and deleted before 发送 is not sent: it stays in
# the chat, failed, with its reason ("文件不存在!"); after the second start it is still there, failed.
step="5b failed file"
gone=$home/journey-gone.bin
head -c 2000 /dev/urandom >"$gone"
click $((win_x + 481)) "$picture_button_y"
wait_window '打开' 100
wait_focus '打开' 100
inserted=$(count_log "FileIconToImageProvider::requestPixmap filePath:")
xdotool type --delay 20 "$gone"
confirm_dialog '打开'
wait_more "FileIconToImageProvider::requestPixmap filePath:" "$inserted" 100 "the file in the input box"
rm -f "$gone"
failures=$(count_log 'ChatPage::sendMessageFailed')
click "$send_button_x" "$send_button_y"
wait_more 'ChatPage::sendMessageFailed' "$failures" 100 "the refusal of the deleted file"
grep -F 'ChatPage::sendMessageFailed' "$log" | tail -n 1 | grep -qF '文件不存在!' ||
    fail "the deleted file failed without its reason: $(grep -F 'ChatPage::sendMessageFailed' "$log" | tail -n 1)"
# failed_mark_points: the red points of the failure mark beside the newest messages of the open chat.
failed_mark_points() {
    local points=() x y count=0 colour
    for ((y = win_y + 380; y < win_y + 500; y += 3)); do
        for ((x = win_x + 340; x < win_x + 900; x += 3)); do points+=("$x,$y"); done
    done
    "$grab" "$home/probe.png" 10 >/dev/null || fail "no screenshot"
    while read -r colour; do
        (($((16#${colour:1:2})) - $((16#${colour:5:2})) > 90)) && count=$((count + 1))
    done < <("$pixels" colours "$home/probe.png" "${points[@]}")
    echo "$count"
}
for _ in $(seq 20); do
    [[ $(failed_mark_points) -gt 5 ]] && break
    sleep 0.2
done
[[ $(failed_mark_points) -gt 5 ]] || fail "the deleted file's message shows no failure mark"
shot failed-file

# 6. Scrolling the chat up loads the older pages through the engine, back to the conversation's first message.
step="6 history scroll-back"
first_message='conversationPageMsgCallback:msgType: MsgTypeClass::TEXT "world-20010-1"'
xdotool mousemove --sync $((win_x + 600)) $((win_y + 250))
for _ in $(seq 100); do
    grep -qF -- "$first_message" "$log" && break
    xdotool click --repeat 3 --delay 30 4
    sleep 0.1
done
grep -qF -- "$first_message" "$log" ||
    fail "scrolling up did not bring 回声's first message: $(count_log 'getMessageListModelPagedata') pages asked"
xdotool click --repeat 5 --delay 30 4
shot history-first-message

# The contacts page's layout: below 新的朋友, 我的群组 and 文件小助手, each friend row is 56 px high and each
# letter's section head 24 px; the first friend row's middle lies 297 px below the window's top.
contacts_x=$((win_x + 35)) contacts_y=$((win_y + 172))
chats_x=$((win_x + 35)) chats_y=$((win_y + 117))
friend_x=$((win_x + 149))
friend_y() { echo $((win_y + 297 + 56 * $1 + 24 * $2)); } # <row> <section heads above it, after the first>
# open_contact <x> <y> <user id> <what>: clicks a row of the contacts page (again while the page is still
# being drawn) and checks whose details opened.
open_contact() {
    click_until "$1" "$2" 'ContactDetailPage args.userId:' "details of $4"
    local shown=$(grep -o 'ContactDetailPage args.userId: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$')
    [[ $shown == "$3" ]] || fail "the row of $4 at $1,$2 is user $shown, not $3"
}
open_friend() { open_contact "$friend_x" "$(friend_y "$1" "$2")" "$3" "$4 (friend row $1)"; }

# 7. The contacts page lists the friends in pinyin order (by the remark where there is one): 阿强 first, though
# 回声 comes first from the server and 刘 has the smallest code point; 白雪, whose remark is 老同学, among the
# L names after 回声 (A, C and H heads above); then 李娜. The robot 小助手, known from its conversation's
# profile, is listed with them under X (three Z names below it at the list's end). The friend application of
# 钱多多 is shown under 新的朋友. The group conversation knows its five members.
step="7 contacts"
navigations=$(count_log 'navContacts onClicked selectIndex2: 1')
click "$contacts_x" "$contacts_y"
wait_more 'navContacts onClicked selectIndex2: 1' "$navigations" 50 "the contacts page"
shot contacts
open_friend 0 0 20012 阿强
open_friend 3 3 20013 "白雪 (老同学)"
open_friend 4 3 20015 李娜
shot contact-remark
grep -qF 'ContactService::slot_addNewContact,userName: 小助手' "$log" || fail "the robot 小助手 was not listed"
xdotool mousemove --sync "$friend_x" $((win_y + 500))
xdotool click --repeat 15 --delay 30 5
sleep 0.5
open_contact "$friend_x" $((win_y + 473)) 20050 "the robot 小助手 (fourth row from the list's end)"
shot contact-robot
applications=$(count_log 'slot_addNewFriendApply applicantName: "钱多多"')
click "$friend_x" $((win_y + 77))
wait_more 'slot_addNewFriendApply applicantName: "钱多多"' "$applications" 50 "friend application of 钱多多"
shot friend-application
click "$chats_x" "$chats_y"
sleep 0.5
# 回声's conversation has moved up to the second row with the messages of steps 4 and 5: the group's is fourth.
details=$(count_log 'groupNumMember 5')
click "$row_x" "$(row_y 3)"
wait_more 'groupNumMember 5' "$details" 50 "the five members of the group 回环技术群"
[[ $(open_key) == "1_${me}_30001" ]] || fail "the fourth row opened \"$(open_key)\", not the group 1_${me}_30001"
shot group-chat

# 8. Logout from the settings (the gear at the navigation's foot, 退出登录, 确认退出) brings the login page
# back and frees the account's guard. A second start of the program offers the remembered account; its 登录
# is confirmed by the peers and the main page holds the same seven conversations.
step="8 logout and second start"
account_lock_held || fail "no process holds the account's guard while logged in"
click "$chats_x" $((win_y + 648))
wait_window '设置' 50
for _ in 1 2 3; do
    click $((dialog_x + 336)) $((dialog_y + 377))
    sleep 0.7
    click $((dialog_x + 348)) $((dialog_y + 256))
    for _ in $(seq 30); do
        grep -qF 'SettingService::logout' "$log" && break 2
        sleep 0.1
    done
done
wait_log 'WinWindow onLogoutToUI' 100 "logout after 退出登录 and 确认退出 in the settings"
wait_log 'LoginPage panelUrl: qrc:/panels/ShortcutLogin.qml' 100 "login page after the logout"
account_lock_held && fail "the account's guard is still held after the logout"
shot logged-out

no_faults_in_log

# start_again <name>: ends the client and the peers, starts scripts/run again (new peers, which remember nothing of
# the run before) and logs in through the remembered account; its 登录 is confirmed by the peers. The main page
# holds the same seven conversations, and the unread counts the first start left: everything read.
start_again() {
    run_again "$1-before.log"
    shot "$1-start"
    local conversations unread before_login
    before_login=$(log_lines)
    click_remembered_login 'v3/user/pcLogin' "login request after clicking the remembered account's 登录"
    wait_log 'mainWindow onLoginSucceed' 300 "login through the remembered account"
    wait_main_page "$before_login"
    wait_log 'app getConversationListCallback code: 0' 600 "conversation list"
    wait_list 7
    conversations=$(list_rows | wc -l)
    [[ $conversations -eq 7 ]] || fail "after the $1 start the list holds $conversations conversations, not 7"
    unread=$(unread_total)
    [[ $unread -eq 0 ]] || fail "after the $1 start $unread messages read before count as unread again: $(list_rows)"
    main_window
    shot "$1-main-page"
    no_faults_in_log
}
start_again second
# The file that failed in the first start is still there, failed: 回声's chat (the second row) ends with it.
step="8b failed file after the second start"
for row in 1 0 2; do
    click "$row_x" "$(row_y $row)"
    sleep 1
    [[ $(open_key) == "0_${me}_20010" ]] && break
done
[[ $(open_key) == "0_${me}_20010" ]] || fail "回声's chat did not open after the second start (\"$(open_key)\")"
for _ in $(seq 30); do
    [[ $(failed_mark_points) -gt 5 ]] && break
    sleep 0.2
done
[[ $(failed_mark_points) -gt 5 ]] || fail "the failed file is not shown failed after the second start"
shot failed-file-second-start
start_again third

# 9. Where the desktop has no notification area (none runs under Xvfb), the window's × ends the program instead of
# hiding it: scripts/run, which waits for the client, returns.
step="9 close"
click $((win_x + 938)) $((win_y + 21))
for _ in $(seq 150); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$run_pid" 2>/dev/null && fail "scripts/run still runs 15 s after the window's × was clicked"
wait "$run_pid" 2>/dev/null || true
run_pid=""
echo "journey: 9-close after ${SECONDS}s"

echo "journey: all steps passed; screenshots in $artifacts"
