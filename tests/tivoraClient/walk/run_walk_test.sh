#!/usr/bin/env bash
# A walk through every page of the real client a person can reach: scripts/run's launch step starts the built client
# with the loopback peers and their world, and real mouse and key events (xdotool) drive the real window, in the order
# a person meets the pages: the navigation tabs; a conversation of each kind (friend, group as member and muted, owned
# group, robot, the file helper); the chat panel's drawers ("…" of a friend, of each group, 消息记录); the context
# menu of a text, of a picture and of a file with each of their entries; the screenshot button and its option menu;
# the picture and file buttons' file dialogs; the emoji, sticker and GIF pickers; the card dialog; search; the
# contact pages (friend details, the contact menu's 分享名片, new friends, groups, fans, followings); a card's forward
# and 清屏; each tab of the settings, "检查更新", feedback, "查看黑名单"; logout and the second start.
# Every step waits on the program's output or on a pixel, saves walk-<n>-<step>.png into the artifact folder and
# checks that the control did what it says; the first QML error or warning, or a service asked about an empty key,
# fails the walk naming the step. TIVORA_WALK_STOP_AFTER=<step name> ends the walk after that screenshot.
# Arguments: <source folder> <build folder> <grab tool> <artifact folder>
set -euo pipefail
source_dir=$1
build_dir=$2
grab=$3
artifacts=$4
stop_after=${TIVORA_WALK_STOP_AFTER:-}

source "$(dirname "${BASH_SOURCE[0]}")/../launch/run_support.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../launch/window_walk.sh"
walk_label=walk
step="start"
fail() {
    echo "FAILED at step '$step': $*" >&2
    "$grab" "$artifacts/walk-failed.png" 5 >/dev/null 2>&1 && echo "the screen at the failure: walk-failed.png" >&2
    local window
    for window in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        echo "window $window \"$(xdotool getwindowname "$window" 2>/dev/null)\"" >&2
    done
    echo "---- last lines of scripts/run output ----" >&2
    tail -n 60 "$log" >&2 || true
    exit 1
}
shot_prefix=walk
walk_begin
# colour_at <x> <y> [dim]: the colour (#rrggbb) of a point of the screen now; "dim" for a screen under the screenshot
# window's mask (the grab tool waits for light points, of which a dimmed screen has few).
colour_at() {
    if [[ ${3:-} == dim ]]; then
        rm -f "$home/probe.png"
        "$grab" "$home/probe.png" 1 >/dev/null 2>&1 || [[ -s $home/probe.png ]] || fail "no screenshot"
    else
        "$grab" "$home/probe.png" 10 >/dev/null || fail "no screenshot"
    fi
    "$pixels" colours "$home/probe.png" "$1,$2"
}
# wait_colour <x> <y> <colour> <what>: waits until the point of the screen has that colour.
wait_colour() {
    local seen
    for _ in $(seq 20); do
        seen=$(colour_at "$1" "$2")
        [[ $seen == "$3" ]] && return 0
        sleep 0.2
    done
    fail "$4: the point $1,$2 is $seen, not $3"
}
# blue_points <x> <y> <width> <height>: how many points of a 3 px grid over the area are the selection's blue
# (blue well above red), on a screenshot taken now; dark_points: how many are dark (text); red_points: how many are
# red (a warning's text).
blue_points() { count_points blue "$@"; }
dark_points() { count_points dark "$@"; }
red_points() { count_points red "$@"; }
count_points() {
    local points=() x y colour count=0 red blue
    for ((y = $3; y < $3 + $5; y += 3)); do
        for ((x = $2; x < $2 + $4; x += 3)); do points+=("$x,$y"); done
    done
    "$grab" "$home/probe.png" 10 >/dev/null || fail "no screenshot"
    while read -r colour; do
        red=$((16#${colour:1:2})) blue=$((16#${colour:5:2}))
        if [[ $1 == blue ]]; then
            ((blue - red > 90)) && count=$((count + 1))
        elif [[ $1 == red ]]; then
            ((red - blue > 90)) && count=$((count + 1))
        else
            ((red < 100 && blue < 100)) && count=$((count + 1))
        fi
    done < <("$pixels" colours "$home/probe.png" "${points[@]}")
    echo "$count"
}
# small_dialog: waits for the program's small message box (a window named Tivora, 320 px wide); sets dialog_x/_y.
small_dialog() {
    local candidate
    for _ in $(seq 50); do
        for candidate in $(xdotool search --onlyvisible --name '^Tivora' 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$candidate" 2>/dev/null)"
            if [[ $WIDTH -eq 320 ]]; then
                dialog_x=$X dialog_y=$Y
                return 0
            fi
        done
        sleep 0.1
    done
    fail "no message box"
}
# window_gone <name>: waits until no shown window has that exact name.
window_gone() {
    for _ in $(seq 50); do
        window_shown "$1" || return 0
        sleep 0.1
    done
    fail "the window \"$1\" stays open"
}
# open_row <row> <key>: clicks a row of the conversation list until the conversation of that key is the open one.
open_row() {
    local try
    for try in 1 2 3; do
        click "$row_x" "$(row_y "$1")"
        for _ in $(seq 30); do
            [[ $(open_key) == "$2" ]] && return 0
            sleep 0.1
        done
    done
    fail "row $1 opened \"$(open_key)\", not $2"
}
# right_click <x> <y>: the pointer there (it may stand there already: no wait for a motion) and a right click.
right_click() {
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool click 3
}
# open_menu_entry <x> <y> <entry>: right-clicks a message at x,y and clicks the entry of its menu (0 the first; the
# menu opens at the pointer, its first entry 20 px below it, each further one 37 px lower after a separator).
open_menu_entry() {
    right_click "$1" "$2"
    sleep 0.4
    click $(($1 + 20)) $(($2 + 20 + ($3 > 0 ? 41 + 37 * ($3 - 1) : 0)))
}
# menu_entry <x> <y> <entry> <pattern> <what>: open_menu_entry until the fixed string appears anew in the output.
menu_entry() {
    local before try
    before=$(count_log "$4")
    for try in 1 2 3; do
        open_menu_entry "$1" "$2" "$3"
        for _ in $(seq 30); do
            [[ $(count_log "$4") -gt $before ]] && return 0
            sleep 0.1
        done
        xdotool key Escape
    done
    fail "the menu's entry $3 at $1,$2 gave no $5 (awaited \"$4\")"
}
# save_as <x> <y> <target> <step>: 另存为 (the menu's second entry) of the message at x,y; the save dialog (kept as
# the step's screenshot) is answered with the target path, and the file stored there must hold the bytes of a file
# the program received, whose path is then in source_file. The log names neither path, only their lengths.
save_as() {
    local saves
    saves=$(count_log 'ConversationService: saved')
    menu_entry "$1" "$2" 1 'ConversationService::saveAsFile: asking where to save' "另存为"
    wait_window '另存为' 50
    wait_focus '另存为' 100
    shot "$4"
    xdotool key ctrl+a
    xdotool type --delay 20 "$3"
    confirm_dialog '另存为'
    wait_more 'ConversationService: saved' "$saves" 50 "the file saved as $3"
    grep -F 'ConversationService: saved' "$log" | tail -n 1 | grep -q ' true$' || fail "the file was not saved as $3"
    source_file=$(find "$HOME/Documents/tivora/v3" -type f ! -path '*/Log/*' -size "$(stat -c %s "$3")c" \
        -exec cmp -s {} "$3" \; -print 2>/dev/null | head -n 1 || true)
    [[ -n $source_file ]] || fail "the file saved as $3 holds the bytes of no file the program received"
}
# The desktop's opener: without a desktop here, the walk's own xdg-open (first on the PATH of the program) writes
# each address it is asked to open, decoded, into a file. wait_opened <address> <what>: waits for that address.
opened=$home/opened.txt
mkdir -p "$home/bin"
cat >"$home/bin/xdg-open" <<EOF
#!/usr/bin/env bash
url=\${1//%/\\\\x}
printf '%b\\n' "\$url" >>'$opened'
EOF
chmod +x "$home/bin/xdg-open"
export PATH=$home/bin:$PATH
wait_opened() {
    for _ in $(seq 50); do
        grep -qxF -- "$1" "$opened" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "the desktop was not asked to open $2 ($1); asked: $(cat "$opened" 2>/dev/null)"
}
close_drawer() {
    click_until $((win_x + 1212)) $((win_y + 21)) 'WinWindow onCloseDrawer drawerWindowContainer.visible: false' \
        "the drawer closing"
}

BUILD_DIR=$build_dir bash "$source_dir/scripts/run" --no-build >"$log" 2>&1 &
run_pid=$!

# 1. The QR login: the peers' phone scans and confirms, the main page opens out of its loading mask.
step="1 login"
wait_log 'QRCodeView::setText' 900 "QR code on the login panel"
wait_log 'mainWindow onLoginSucceed' 900 "login"
wait_main_page
main_window
me=$(grep -o 'loginImServer .* userId [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$')
[[ -n $me ]] || fail "the engine login named no user id"
shot main-page

# The main window's layout: the navigation bar's entries; the conversation list's 64 px rows below its search field.
nav_x=$((win_x + 35))
chats_y=$((win_y + 117)) contacts_y=$((win_y + 172)) notify_y=$((win_y + 229)) gear_y=$((win_y + 648))
row_x=$((win_x + 176))
row_y() { echo $((win_y + 81 + 64 * $1)); }
# The chat panel: "…" of the title bar, the tool bar's buttons, the input, the last message's row (a friend's
# bubble on the left, an own one on the right).
more_x=$((win_x + 924)) more_y=$((win_y + 56))
tool_y=$((win_y + 523))
emoji_x=$((win_x + 345)) card_x=$((win_x + 517)) history_x=$((win_x + 888))
input_x=$((win_x + 700)) input_y=$((win_y + 620))
last_y=$((win_y + 474)) left_x=$((win_x + 473)) right_x=$((win_x + 816))

# 2. Each navigation tab shows its page: contacts (the friends), notifications (the bell turns white, the private
# message requests show), messages.
step="2 navigation tabs"
click_until "$nav_x" "$contacts_y" 'navContacts onClicked selectIndex2: 1' "the contacts tab"
shot tab-contacts
click "$nav_x" "$notify_y"
wait_colour "$nav_x" "$notify_y" '#ffffff' "the notifications tab"
shot tab-notify
click_until "$nav_x" "$chats_y" 'navMessage onClicked selectIndex2: 0' "the messages tab"
wait_colour "$nav_x" "$notify_y" '#3d7eff' "the messages tab"
shot tab-messages

# 3. A conversation of each kind opens with its messages: the pinned friend 李娜 (first row), the muted group
# 周末羽毛球 the account is a member of, the group 回环技术群 it owns (five members), the robot 小助手 (a robot
# conversation, without settings), and the file helper from the contacts page's 文件小助手 and its "发消息".
step="3 conversations"
open_row 0 "0_${me}_20015"
wait_log "ChatOutputPanel onCompleted itemKey: 0_${me}_20015 chatMode: 0" 50 "李娜's chat"
shot chat-friend
open_row 1 "1_${me}_30002"
wait_log "ChatOutputPanel onCompleted itemKey: 1_${me}_30002 chatMode: 1" 50 "the muted group's chat"
shot chat-group-member-muted
details=$(count_log 'groupNumMember 5')
open_row 2 "1_${me}_30001"
wait_more 'groupNumMember 5' "$details" 50 "the five members of the owned group"
shot chat-group-owned
open_row 6 "0_${me}_20050"
wait_log "ChatOutputPanel onCompleted itemKey: 0_${me}_20050 chatMode: 3" 50 "the robot's chat"
shot chat-robot
click_until "$nav_x" "$contacts_y" 'navContacts onClicked selectIndex2: 1' "the contacts tab"
click_until $((win_x + 163)) $((win_y + 189)) 'onLoadContactContainer url: qrc:/pages/container/FileHelperPage.qml' \
    "the file helper page"
shot file-helper-page
click_until $((win_x + 637)) $((win_y + 453)) "ChatOutputPanel onCompleted itemKey: 0_${me}_${me} chatMode: 0 chatType: 3" \
    "the file helper's chat after 发消息"
[[ $(open_key) == "0_${me}_${me}" ]] || fail "发消息 opened \"$(open_key)\", not the file helper 0_${me}_${me}"
shot chat-file-helper
# The file helper's row stands below the pinned one now: 李娜, 文件小助手, 周末羽毛球, 回环技术群, 王芳, 张伟, 回声,
# 小助手.

# 4. The chat panel's drawers: "…" of the file helper (its settings offer no new group and no black list: the
# partner is the account itself), of a friend (the chat settings, 置顶聊天 on for the pinned 李娜, and the red
# "移至黑名单"), of the owned
# group (its detail with the owner's rights), of the muted group (免打扰 on, a member's rights), and 消息记录 (the
# history drawer with the conversation's messages).
step="4 chat drawers"
blacklist_entry() { red_points $((win_x + 975)) $((win_y + 203)) 72 18; }
click_until "$more_x" "$more_y" "getMsgSettingStatus \"0_${me}_${me}\"" "the file helper's settings"
# The drawer is drawn once its "消息免打扰" stands there.
for _ in $(seq 10); do
    [[ $(dark_points $((win_x + 973)) $((win_y + 118)) 72 16) -gt 5 ]] && break
    sleep 0.2
done
[[ $(dark_points $((win_x + 973)) $((win_y + 118)) 72 16) -gt 5 ]] || fail "the file helper's settings show no 消息免打扰"
shot drawer-file-helper-settings
[[ $(blacklist_entry) -eq 0 ]] || fail "the file helper's settings offer to put the account itself on the black list"
close_drawer
open_row 0 "0_${me}_20015"
click_until "$more_x" "$more_y" "getMsgSettingStatus \"0_${me}_20015\" QJsonObject({\"isDoNotDisturb\":false,\"isShowTop\":true})" \
    "李娜's chat settings with 置顶聊天 on"
for _ in $(seq 10); do
    [[ $(blacklist_entry) -gt 5 ]] && break
    sleep 0.2
done
[[ $(blacklist_entry) -gt 5 ]] || fail "李娜's settings show no 移至黑名单"
shot drawer-friend-settings
close_drawer
open_row 3 "1_${me}_30001"
click_until "$more_x" "$more_y" 'GroupDetailPage GroupService.getGroupDetail groupId: 30001' "the owned group's detail"
wait_log "GroupService::getGroupDetail:jsonObject: {groupId=30001, groupOwnerId=$me, groupType=2, joinAuthType=1} userPower 3" 50 \
    "the owner's rights in the group detail"
shot drawer-group-owned
close_drawer
open_row 2 "1_${me}_30002"
click_until "$more_x" "$more_y" 'GroupDetailPage GroupService.getGroupDetail groupId: 30002' "the muted group's detail"
wait_log "getMsgSettingStatus \"1_${me}_30002\" QJsonObject({\"isDoNotDisturb\":true" 50 "免打扰 on in the muted group's detail"
shot drawer-group-member
close_drawer
open_row 0 "0_${me}_20015"
histories=$(count_log 'getConversationHistoryMessageCallback: 0')
click_until "$history_x" "$tool_y" "ChatHistoryPage::loadMsgList 0_${me}_20015" "消息记录's history drawer"
wait_more 'getConversationHistoryMessageCallback: 0' "$histories" 50 "the history of 李娜's conversation"
shot drawer-history
close_drawer

# 5. The context menu of a text and each of its entries, on 李娜's last messages: 转发 (the forward dialog, to the
# file helper, sent), 多选 (the selection, one message ticked and deleted after the confirmation), 删除 (the next
# message leaves), 复制 (the copy pasted into the input and sent), and 撤回 on that own message (recalled).
step="5 text menu"
menu_entry "$left_x" "$last_y" 1 'ConversationService::getConversationFilterRobotModel' "the forward dialog"
wait_window '转发消息' 50
shot text-forward-dialog
click $((dialog_x + 34)) $((dialog_y + 164))
sleep 0.3
click_until $((dialog_x + 563)) $((dialog_y + 474)) "forwardMsgCallback: 0" "the forward to the file helper"
grep -qF "ConversationService::forwardMessage \"0_${me}_20015\" \"0_${me}_20015\" \"world-20015-12\"" "$log" ||
    fail "the forward did not send 李娜's message world-20015-12"
window_gone '转发消息'
open_menu_entry "$left_x" "$last_y" 3
# 多选 ticks the message it was chosen on: its tick is blue; the selection bar's delete button then asks for the
# confirmation.
for _ in $(seq 10); do
    [[ $(blue_points $((win_x + 335)) $((last_y - 16)) 16 16) -ge 3 ]] && break
    sleep 0.3
done
shot text-multiple-choice
[[ $(blue_points $((win_x + 335)) $((last_y - 16)) 16 16) -ge 3 ]] || fail "多选 did not tick the message it was chosen on"
click $((win_x + 585)) $((win_y + 617))
small_dialog
shot text-delete-selected-confirm
click_until $((dialog_x + 234)) $((dialog_y + 147)) 'ChatPage::deleteSelected count: 1' "the ticked message's deletion"
wait_log "deleteMultipMessageCallback :data" 50 "the deletion of world-20015-12"
grep -F 'deleteMultipMessageCallback :data' "$log" | tail -n 1 |
    grep -qF "{code=0, conversationId=0_${me}_20015, msgId=[1]}" ||
    fail "the deletion of world-20015-12 was not confirmed: $(grep -F 'deleteMultipMessageCallback :data' "$log" | tail -n 1)"
sleep 0.5
menu_entry "$right_x" "$last_y" 2 "ConversationService::deleteLocalMessage \"0_${me}_20015\" \"world-20015-11\"" "删除"
wait_log 'deleteMessageCallback :code 0' 50 "the deletion of world-20015-11"
shot text-deleted
open_menu_entry "$left_x" "$last_y" 0
click "$input_x" "$input_y"
sent=$(count_log "updateSendMessageState:msgId: \"0_${me}_20015\"")
copies=$(count_log "ConversationListModel::slot_localMsgIdChanged conversationId: \"0_${me}_20015\"")
xdotool key ctrl+v Return
wait_more "updateSendMessageState:msgId: \"0_${me}_20015\"" "$sent" 100 "the pasted copy sent"
# The log says no text: the copy (周末有空一起吃饭吗？（10）) is the row's last message by its length.
wait_more "ConversationListModel::slot_localMsgIdChanged conversationId: \"0_${me}_20015\"" "$copies" 50 \
    "the copy of 周末有空一起吃饭吗？（10） as the conversation's last message"
grep -F 'ConversationListModel::slot_localMsgIdChanged lastMessage:' "$log" | tail -n 1 | grep -qF '<text of 14 chars>' ||
    fail "the conversation's last message is not the copy of 周末有空一起吃饭吗？（10）"
shot text-copy-sent
# The row's last message becomes the notice 您撤回了一条消息, eight characters.
recalls=$(count_log 'ConversationListModel::slot_updateLastMsg: "<text of 8 chars>"')
menu_entry "$right_x" "$last_y" 1 'conversationService retractMsgCallback: 0' "撤回 of the sent copy"
wait_more 'ConversationListModel::slot_updateLastMsg: "<text of 8 chars>"' "$recalls" 50 "the message turned recalled"
shot text-recalled

# 6. The context menu of a picture: 王芳's picture of the world, received while the program was closed, is fetched
# as the chat opens (automatic downloads are on); its menu offers 另存为 (the save dialog, answered with a path: the
# same bytes stored there), 查看 (the picture viewer, closed by Escape), 转发 (the forward dialog, given up with Escape).
step="6 picture menu"
open_row 4 "0_${me}_20016"
picture_x=$((win_x + 482)) picture_y=$((win_y + 340))
wait_log "updateSendMessageState:msgId: \"0_${me}_20016\" \"world-20016-11\" 2" 50 "the picture fetched as the chat opened"
shot picture-fetched
saved=$home/walk-saved-picture.png
save_as "$picture_x" "$picture_y" "$saved" picture-save-dialog
menu_entry "$picture_x" "$picture_y" 3 "ConversationService::openFile" "查看"
wait_window '图片预览' 50
shot picture-viewer
xdotool key Escape
window_gone '图片预览'
menu_entry "$picture_x" "$picture_y" 2 'ConversationService::getConversationFilterRobotModel' "the forward dialog"
wait_window '转发消息' 50
shot picture-forward-dialog
xdotool key Escape
window_gone '转发消息'

# 7. The context menu of a file: 王芳's 会议纪要.txt, received while the program was closed, was fetched as the chat
# opened (the message turns received); its menu offers 另存为 (the same bytes stored where the save dialog was told),
# 查看 (the program asks the desktop to open the file: the walk's own xdg-open records the request), 转发 (the forward
# dialog, to 回声, delivered) and 删除 (the message leaves).
step="7 file menu"
wait_log "updateSendMessageState:msgId: \"0_${me}_20016\" \"world-20016-12\" 2" 50 "the file fetched as the chat opened"
shot file-fetched
save_as "$left_x" "$last_y" "$home/walk-saved-minutes.txt" file-save-dialog
menu_entry "$left_x" "$last_y" 3 "ConversationService::openFile" "查看"
wait_opened "file://$source_file" "the file 会议纪要.txt"
menu_entry "$left_x" "$last_y" 2 'ConversationService::getConversationFilterRobotModel' "the forward dialog"
wait_window '转发消息' 50
# The dialog lists the conversations as the list does: 李娜, 文件小助手, 周末羽毛球, 回环技术群, 王芳, 张伟, 回声.
click $((dialog_x + 34)) $((dialog_y + 404))
shot file-forward-dialog
click_until $((dialog_x + 563)) $((dialog_y + 474)) "forwardMsgCallback: 0" "the forward of the file to 回声"
grep -qF "ConversationService::forwardMessage \"0_${me}_20016\" \"0_${me}_20016\" \"world-20016-12\" 0 0 QJsonArray([{\"itemId\":\"20010\",\"itemType\":0}])" "$log" ||
    fail "the file world-20016-12 was not forwarded to 回声"
wait_log "ConversationListModel::slot_localMsgIdChanged conversationId: \"0_${me}_20010\"" 50 "the file in 回声's conversation"
window_gone '转发消息'
menu_entry "$left_x" "$last_y" 4 "ConversationService::deleteLocalMessage \"0_${me}_20016\" \"world-20016-12\"" "删除"
wait_more 'deleteMessageCallback :code 0' "$(($(count_log 'deleteMessageCallback :code 0') - 1))" 50 \
    "the deletion of the file world-20016-12"
shot file-deleted

# 8. The screenshot: the screenshot button's option menu ticks 截图时隐藏当前窗口; the screenshot button asks the
# main window to hide and opens the screenshot window over the whole screen; a region dragged with the mouse and
# the tool bar's finish (✓) put the clip into the input as a picture. The clip holds what the screen showed there.
# The screenshot program for the global key was started by the client's watchdog and proved its token to the
# bridge.
step="8 screenshot"
wait_log 'MonitorScreenshotsSoft: started the screenshot program' 10 "the screenshot program started"
wait_log 'ScreenshotOper: the screenshot program proved its token' 10 "the bridge's handshake with the screenshot program"
clip_x=$((win_x + 417)) clip_option_x=$((win_x + 449))
for _ in 1 2 3; do
    click "$clip_option_x" "$tool_y"
    sleep 0.5
    click $((clip_option_x + 40)) $((tool_y + 20))
    for _ in $(seq 20); do
        [[ $(count_log 'ConversationService::setScreenStatus true') -gt 0 ]] && break 2
        sleep 0.1
    done
done
[[ $(count_log 'ConversationService::setScreenStatus true') -gt 0 ]] || fail "截图时隐藏当前窗口 did not tick"
# Opened again, the menu shows the tick.
click "$clip_option_x" "$tool_y"
shot clip-option-ticked
xdotool key Escape
sleep 0.3
sel_x1=$((win_x + 10)) sel_y1=$((win_y + 300)) sel_x2=$((win_x + 230)) sel_y2=$((win_y + 400))
bar_colour=$(colour_at $((sel_x1 + 15)) $((sel_y1 + 20)))
click "$clip_x" "$tool_y"
wait_log 'AppBackstageEvents::minMainWindow' 50 "the main window asked to hide for the screenshot"
wait_log 'ScreenshotImageProvider::requestPixmap' 100 "the screen taken for the screenshot window"
# The screenshot window lays its dark mask over the taken screen: the navigation bar's blue turns dark.
for _ in $(seq 10); do
    dimmed=$(colour_at $((sel_x1 + 15)) $((sel_y1 + 20)) dim)
    close_colours "$dimmed" "$bar_colour" || break
    sleep 0.1
done
close_colours "$dimmed" "$bar_colour" && fail "the screenshot window's mask did not cover the screen"
shot screenshot-window dim
xdotool mousemove --sync "$sel_x1" "$sel_y1" mousedown 1
sleep 0.2
xdotool mousemove --sync $((sel_x1 + 60)) $((sel_y1 + 40))
sleep 0.1
xdotool mousemove --sync "$sel_x2" "$sel_y2"
sleep 0.2
xdotool mouseup 1
sleep 0.3
shot screenshot-region dim
# The tool bar stands under the region, its right end at the region's; ✓ is its last button.
click_until $((sel_x2 - 21)) $((sel_y2 + 22)) 'ChatPage: screenshot' "the clip"
clip_file=$(grep -o 'account.screenshotDir:: "[^"]*"' "$log" | tail -n 1 | cut -d'"' -f2)/$(grep -o 'ChatPage: screenshot .*' "$log" | tail -n 1 | cut -d' ' -f3)
[[ -s $clip_file ]] || fail "no clip stored at $clip_file"
clipped=$("$pixels" colours "$clip_file" 15,20)
close_colours "$clipped" "$bar_colour" ||
    fail "the clip shows $clipped where the screen showed $bar_colour (the navigation bar)"
wait_log '"AsyncFileIconToImageResponse m_image.isNull:" false' 50 "the clip shown in the input"
shot clip-in-input

# 9. The picture and file buttons' file dialogs ("打开"): the path of a file the walk prepared is typed into the
# dialog's name field; the picture and the file join the clip in the input, and Enter sends the three
# (each uploaded, the row's last message "[文件]").
step="9 file dialogs"
files=$home/walk-files
mkdir -p "$files"
cp "$saved" "$files/walk-squares.png"
head -c 3000 /dev/urandom >"$files/walk-data.bin"
# pick_file <button x> <file name> <step> <pattern> <what>: the button's dialog, the prepared file's path typed and
# chosen; waits until the fixed string appears anew in the output (the file in the input).
pick_file() {
    local before
    before=$(count_log "$4")
    click "$1" "$tool_y"
    wait_window '打开' 50
    wait_focus '打开' 100
    xdotool type --delay 20 "$files/$2"
    shot "$3"
    confirm_dialog '打开'
    wait_more "$4" "$before" 50 "$5"
}
pick_file $((win_x + 381)) walk-squares.png picture-dialog '"AsyncFileIconToImageResponse m_image.isNull:" false' \
    "the picture shown in the input"
pick_file $((win_x + 481)) walk-data.bin file-dialog "FileIconToImageProvider::requestPixmap filePath:" \
    "the file shown in the input"
shot picture-and-file-in-input
click "$input_x" $((input_y + 20))
sent=$(count_log "updateSendMessageState:msgId: \"0_${me}_20016\"")
uploads=$(count_log 'app:ossCloudProcessCallback: uploaded')
pictures=$(count_log 'send message imgPath:')
notices=$(count_log 'ConversationListModel::slot_localMsgIdChanged lastMessage: "<text of 4 chars>"')
attached=$(count_log 'send message filePath:AA:')
xdotool key ctrl+End Return
wait_more 'send message imgPath:' "$pictures" 50 "the picture walk-squares.png sent"
wait_more 'send message filePath:AA:' "$attached" 50 "the file walk-data.bin sent"
wait_more "updateSendMessageState:msgId: \"0_${me}_20016\"" $((sent + 2)) 150 "the clip, the picture and the file sent"
wait_more 'app:ossCloudProcessCallback: uploaded' $((uploads + 2)) 150 "the clip, the picture and the file uploaded"
# The row's last message is the file's notice [文件], four characters.
wait_more 'ConversationListModel::slot_localMsgIdChanged lastMessage: "<text of 4 chars>"' "$notices" 50 \
    "the file as the row's last message"
shot picture-and-file-sent
# 查看 of the sent file (no document): the program asks the desktop to show its folder.
menu_entry "$right_x" "$last_y" 3 'ConversationService::openFile' "查看 of the sent file"
wait_opened "file://$files" "the sent file's folder"

# 10. The pickers of the emoji button: an emoji of the first tab and a GIF of the third go into the input, the
# sticker tab in between shows the collection (empty for this account); Enter sends the text and the GIF (uploaded).
step="10 emoji, sticker and GIF pickers"
click_until "$emoji_x" "$tool_y" 'getAllExpressCallback,code: 0' "the emoji popup"
shot emoji-picker
click_until $((win_x + 354)) $((win_y + 228)) 'ChatPage::emojiInputAction imgType: 0' "the emoji into the input"
click_until "$emoji_x" "$tool_y" 'getAllExpressCallback,code: 0' "the emoji popup again"
sleep 0.3
click $((win_x + 402)) $((win_y + 483))
# The sticker tab holds no emoji: where the first emoji stood is the popup's white ground.
wait_colour $((win_x + 354)) $((win_y + 228)) '#ffffff' "the sticker tab"
shot sticker-picker
click $((win_x + 449)) $((win_y + 483))
shot gif-picker
click_until $((win_x + 378)) $((win_y + 248)) 'ChatPage::emojiInputAction imgType: 2' "the GIF into the input"
wait_log '"AsyncFileIconToImageResponse m_image.isNull:" false' 50 "the GIF shown in the input"
click "$input_x" $((input_y + 20))
sent=$(count_log "updateSendMessageState:msgId: \"0_${me}_20016\"")
uploads=$(count_log 'app:ossCloudProcessCallback: uploaded')
xdotool key ctrl+End Return
wait_more "updateSendMessageState:msgId: \"0_${me}_20016\"" $((sent + 1)) 100 "the emoji text and the GIF sent"
wait_more 'app:ossCloudProcessCallback: uploaded' "$uploads" 100 "the GIF uploaded"
shot emoji-and-gif-sent

# 11. The card button: the card dialog lists the friends; 阿强 chosen and 确定 send his card to 王芳.
step="11 card dialog"
click "$card_x" "$tool_y"
wait_window '选择要发送的名片' 50
shot card-dialog
click $((dialog_x + 35)) $((dialog_y + 143))
sleep 0.3
click_until $((dialog_x + 283)) $((dialog_y + 476)) 'SelectCardDialog::send userId: 20012' "阿强's card"
wait_log 'sendCardMessage, userId:  "20012"' 50 "the card sent to 王芳"
window_gone '选择要发送的名片'
shot card-sent

# 12. Search: a character pasted into the list's search field shows the friend 回声 and the group 回环技术群; the
# friend's result opens the conversation.
step="12 search"
searches=$(count_log 'type: 1, keyword: 回')
# The character is pasted: xdotool types a character outside the keyboard map through a key it maps for the moment,
# and a program slow to read the new map (under load) reads the key after the map was restored, as no character.
"$grab" --clipboard "回" 20 &
clipboard_pid=$!
sleep 0.5
for _ in 1 2 3; do
    click $((win_x + 189)) $((win_y + 24))
    xdotool key ctrl+a ctrl+v
    for _ in $(seq 30); do
        [[ $(count_log 'type: 1, keyword: 回') -gt $searches ]] && break 2
        sleep 0.1
    done
done
kill "$clipboard_pid" 2>/dev/null || true
wait "$clipboard_pid" 2>/dev/null || true
wait_more 'type: 1, keyword: 回' "$searches" 20 "the search for 回"
shot search-results
click $((win_x + 142)) $((win_y + 222))
for _ in $(seq 30); do
    [[ $(open_key) == "0_${me}_20010" ]] && break
    sleep 0.1
done
[[ $(open_key) == "0_${me}_20010" ]] || fail "the search result opened \"$(open_key)\", not 回声's 0_${me}_20010"
shot search-opened

# 13. The contact pages: a friend's details, the contact menu's 分享名片 (the share dialog, the card sent to
# 王芳), new friends (钱多多's application), my groups (both), fans and followings (each list asked of the server).
step="13 contacts"
click_until "$nav_x" "$contacts_y" 'navContacts onClicked selectIndex2: 1' "the contacts tab"
friend_x=$((win_x + 149)) friend_y=$((win_y + 297))
click_until "$friend_x" "$friend_y" 'ContactDetailPage args.userId: 20012' "阿强's details"
shot friend-details
right_click "$friend_x" "$friend_y"
sleep 0.6
click $((friend_x + 20)) $((friend_y + 61))
wait_window '分享名片' 50
shot share-card-dialog
cards=$(count_log "ConversationService::sendTextMessage:itemKey: \"0_${me}_20016\"")
click $((dialog_x + 34)) $((dialog_y + 164))
sleep 0.3
click_until $((dialog_x + 563)) $((dialog_y + 474)) 'ForwardSelectDialog::send operationType: 1 targets: 1' "the shared card"
wait_more "ConversationService::sendTextMessage:itemKey: \"0_${me}_20016\"" "$cards" 50 "阿强's card sent to 王芳"
window_gone '分享名片'
click_until $((win_x + 163)) $((win_y + 77)) 'slot_addNewFriendApply applicantName: "钱多多"' "钱多多's application"
shot new-friends
click_until $((win_x + 163)) $((win_y + 133)) 'onSignal_getGroupListSuccess::jsonArray: 2' "both groups"
shot my-groups
anchor_x=$((win_x + 308)) anchor_y=$((win_y + 268))
click "$anchor_x" "$anchor_y"
sleep 0.5
click_until $((win_x + 216)) $((win_y + 282)) 'FansAttentionService: fans reply' "the fans list"
shot fans
click "$anchor_x" "$anchor_y"
sleep 0.5
click_until $((win_x + 216)) $((win_y + 322)) 'FansAttentionService: followings reply' "the followings list"
shot followings

# 14. A card's forward and 清屏: the card 阿强's share left in 王芳's conversation offers 转发 first; its dialog
# ("转发名片") sends the card to the owned group 回环技术群, where it arrives (the group's row moves up, its chat ends
# with the card). 清屏 there empties the chat; the group's row keeps its place and its last message.
step="14 card forward and clear"
click_until "$nav_x" "$chats_y" 'navMessage onClicked selectIndex2: 0' "the messages tab"
open_row 1 "0_${me}_20016"
sleep 0.5
menu_entry "$right_x" "$last_y" 0 'ConversationService::getConversationFilterRobotModel' "the card's forward dialog"
wait_window '转发名片' 50
# The dialog lists the conversations as the list does: 李娜, 王芳, 回声, 文件小助手, 周末羽毛球, 回环技术群, 张伟.
click $((dialog_x + 34)) $((dialog_y + 356))
shot card-forward-dialog
cards=$(count_log "ConversationService::sendTextMessage:itemKey: \"1_${me}_30001\"")
click_until $((dialog_x + 563)) $((dialog_y + 474)) 'ForwardSelectDialog::send operationType: 1 targets: 1' \
    "the card forwarded"
wait_more "ConversationService::sendTextMessage:itemKey: \"1_${me}_30001\"" "$cards" 50 "阿强's card sent to 回环技术群"
window_gone '转发名片'
open_row 1 "1_${me}_30001"
wait_log "ConversationListModel::slot_localMsgIdChanged conversationId: \"1_${me}_30001\"" 50 \
    "the card as the group's last message"
shot card-in-group
# The chat shows messages (dark text) until 清屏 (the area leaves out the tool tip 清屏 shows at the pointer).
chat_ink() { dark_points $((win_x + 340)) $((win_y + 100)) 560 340; }
[[ $(chat_ink) -gt 0 ]] || fail "the group's chat shows no message"
updates=$(count_log "ConversationListModel::slot_updateLastMsg:  \"1_${me}_30001\"")
click_until $((win_x + 924)) "$tool_y" 'ConversationService::clearMessageListModel' "清屏"
for _ in $(seq 20); do
    [[ $(chat_ink) -eq 0 ]] && break
    sleep 0.1
done
[[ $(chat_ink) -eq 0 ]] || fail "清屏 left messages in the chat"
[[ $(open_key) == "1_${me}_30001" ]] || fail "清屏 closed the group's conversation"
# The row keeps its name and last message: 清屏 empties the screen only.
[[ $(dark_points $((win_x + 130)) $(($(row_y 1) - 26)) 80 20) -gt 5 ]] || fail "the group's row lost its name after 清屏"
[[ $(count_log "ConversationListModel::slot_updateLastMsg:  \"1_${me}_30001\"") -eq $updates ]] ||
    fail "清屏 changed the group's last message"
shot chat-cleared

# 15. The settings window: each tab turns blue and shows its page; 检查更新 asks the server (no newer version here),
# feedback is sent and accepted, 查看黑名单 lists 马六.
step="15 settings"
click "$nav_x" "$gear_y"
wait_window '设置' 50
set_x=$dialog_x set_y=$dialog_y
settings_tab() {
    local try
    for try in 1 2 3; do
        click $((set_x + 49)) $((set_y + $1))
        for _ in 1 2 3 4 5; do
            [[ $(blue_points $((set_x + 12)) $((set_y + $1 - 9)) 72 18) -ge 5 ]] && return 0
            sleep 0.2
        done
    done
    fail "the settings tab at $((set_y + $1)) did not turn blue"
}
settings_tab 84
shot settings-account
settings_tab 146
shot settings-storage
settings_tab 208
shot settings-hotkeys
settings_tab 270
shot settings-about
click_until $((set_x + 346)) $((set_y + 347)) 'onCheckAppVersionResult jsonObject.code: 0' "检查更新's answer"
small_dialog
shot check-update
click_until $((dialog_x + 160)) $((dialog_y + 147)) 'dialog onClick btnOk' "the answer's 确定"
settings_tab 332
click $((set_x + 348)) $((set_y + 320))
xdotool type --delay 20 "walk: every page opens"
click $((set_x + 334)) $((set_y + 399))
debug_log() { cat "$HOME"/Documents/tivora/v3/Log/debug_*.log 2>/dev/null || true; }
for _ in $(seq 50); do
    debug_log | grep -qF 'feedback reply, status 200' && break
    sleep 0.1
done
debug_log | grep -qF 'feedback reply, status 200' || fail "the feedback got no answer of the server"
# The notice "提交成功!" stands a while; once it is gone the accepted text has left the box.
for _ in $(seq 40); do
    [[ $(dark_points $((set_x + 185)) $((set_y + 300)) 250 24) -eq 0 ]] && break
    sleep 0.2
done
[[ $(dark_points $((set_x + 185)) $((set_y + 300)) 250 24) -eq 0 ]] || fail "the accepted feedback stays in its box"
shot feedback-sent
settings_tab 84
click_until $((set_x + 336)) $((set_y + 327)) 'ContactService::getBlacklistListModel count: 1' "查看黑名单 listing 马六"
# The black list opens in the middle of the screen (420 x 520): 马六's row with its blue "移出列表".
list_x=750 list_y=280
for _ in $(seq 25); do
    [[ $(blue_points $((list_x + 320)) $((list_y + 112)) 60 12) -ge 20 ]] && break
    sleep 0.2
done
[[ $(blue_points $((list_x + 320)) $((list_y + 112)) 60 12) -ge 20 ]] || fail "no 移出列表 on the black list"
shot blacklist
click $((list_x + 385)) $((list_y + 39))
for _ in $(seq 25); do
    [[ $(blue_points $((list_x + 320)) $((list_y + 112)) 60 12) -lt 20 ]] && break
    sleep 0.2
done
[[ $(blue_points $((list_x + 320)) $((list_y + 112)) 60 12) -lt 20 ]] || fail "the black list's × left it open"

# 16. 退出登录 and 确认退出 bring the login page back; a second start offers the remembered account, whose 登录 is
# confirmed by the peers and opens the main page with the conversations the first start left.
step="16 logout and second start"
click $((set_x + 336)) $((set_y + 377))
for _ in $(seq 30); do
    grep -qF 'SettingService::logout' "$log" && break
    click $((set_x + 348)) $((set_y + 256))
    sleep 0.5
done
wait_log 'WinWindow onLogoutToUI' 100 "logout after 退出登录 and 确认退出"
wait_log 'LoginPage panelUrl: qrc:/panels/ShortcutLogin.qml' 100 "login page after the logout"
tivora_window 300 899 "login window"
shot logged-out
run_again first-start.log
shot second-start
before_login=$(log_lines)
click_remembered_login 'v3/user/pcLogin' "login request after clicking the remembered account's 登录"
wait_log 'mainWindow onLoginSucceed' 300 "login through the remembered account"
wait_main_page "$before_login"
# list_row <conversation id>: the last per-record line of the loaded list for the conversation.
list_row() {
    for _ in $(seq 50); do
        grep -F "slot_getConversationList,conversationId: $1," "$log" | tail -n 1 | grep . && return 0
        sleep 0.1
    done
}
list_row "0_${me}_${me}" >/dev/null || fail "the second start lost the file helper's conversation"
# What the first start changed stands: 李娜's last message is the recalled copy (the row shows the recall notice),
# the message forwarded to the file helper is sent, not failed.
grep -qF 'lastMsgState: 4,' <<<"$(list_row "0_${me}_20015")" ||
    fail "李娜's row lost the recall of the first start: $(list_row "0_${me}_20015")"
grep -qF 'lastMsgState: 2,' <<<"$(list_row "0_${me}_${me}")" ||
    fail "the message forwarded to the file helper is not stored as sent: $(list_row "0_${me}_${me}")"
main_window
shot second-main-page
# Both starts logged into the data folder (before and after the login alike), none into a folder of its own.
[[ ! -e $HOME/Documents/tivoraClient ]] ||
    fail "logs written outside the data folder: $(find "$HOME/Documents/tivoraClient" -type f | head -n 5)"
qml_check
echo "walk: all steps passed after ${SECONDS}s; screenshots in $artifacts"
