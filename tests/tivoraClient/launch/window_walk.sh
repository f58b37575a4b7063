# Sourced by the tests that drive a program started through scripts/run with real mouse and key events (xdotool):
# waiting on the program's output, clicking, and finding its windows. The sourcing script defines fail(), starts
# scripts/run in the background as $run_pid with its output in $log (run_support.sh), and may set walk_label (the
# prefix of its progress lines).

# count_log <pattern>: how often a fixed string appears in the program's output so far.
count_log() { grep -cF -- "$1" "$log" || true; }
# wait_more <pattern> <count before> <tenths of a second> <what was awaited>: waits until the fixed string appears
# more often than it did before.
wait_more() {
    for _ in $(seq "$3"); do
        [[ $(count_log "$1") -gt $2 ]] && return 0
        kill -0 "$run_pid" 2>/dev/null || fail "scripts/run ended while waiting for $4"
        sleep 0.1
    done
    fail "no $4 within $(($3 / 10)) s (awaited \"$1\" in the program's output)"
}
# wait_log <pattern> <tenths of a second> <what was awaited>: waits for a fixed string in the program's output.
wait_log() { wait_more "$1" 0 "$2" "$3"; }
# open_key: the conversation the program opened last.
open_key() { grep -o 'setCurrentConversationKey currentConversationKey: "[^"]*"' "$log" | tail -n 1 | cut -d'"' -f2; }

click() {
    xdotool mousemove --sync "$1" "$2"
    sleep 0.2
    xdotool click 1
}
# click_until <x> <y> <pattern> <what>: clicks, and clicks again while the fixed string does not appear anew in the
# program's output within three seconds (a page still sliding in takes no click); three tries.
click_until() {
    local before try
    before=$(count_log "$3")
    for try in 1 2 3; do
        ((try == 1)) || echo "${walk_label:-walk}: clicking again at $1,$2 for $4"
        click "$1" "$2"
        for _ in $(seq 30); do
            [[ $(count_log "$3") -gt $before ]] && return 0
            sleep 0.1
        done
    done
    fail "three clicks at $1,$2 gave no $4 (awaited \"$3\" in the program's output)"
}

# tivora_window <least width> <greatest width> <what>: waits for the shown window named Tivora of that width (the
# program also holds small helper windows); sets X, Y, WIDTH and HEIGHT.
tivora_window() {
    for _ in $(seq 100); do
        for candidate in $(xdotool search --onlyvisible --name 'Tivora' 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$candidate" 2>/dev/null)"
            [[ $WIDTH -ge $1 && $WIDTH -le $2 ]] && return 0
        done
        sleep 0.1
    done
    fail "no $3 named Tivora, $1 to $2 px wide"
}
# window_shown <name>: true while a shown window of exactly that name exists; sets dialog_x and dialog_y.
window_shown() {
    local candidate
    for candidate in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$candidate" 2>/dev/null)"
        dialog_x=$X dialog_y=$Y
        return 0
    done
    return 1
}
# wait_window <name> <tenths of a second>: waits for a shown window of that exact name; sets dialog_x, dialog_y.
wait_window() {
    for _ in $(seq "$2"); do
        window_shown "$1" && return 0
        sleep 0.1
    done
    fail "no window named \"$1\" within $(($2 / 10)) s"
}

# wait_focus <name> <tenths of a second>: waits until the window of that exact name holds the keyboard focus; a
# dialog just shown takes typed keys only from then on (before, they go to the window that had the focus).
wait_focus() {
    local focused=
    for _ in $(seq "$2"); do
        focused=$(xdotool getwindowfocus getwindowname 2>/dev/null || true)
        [[ $focused == "$1" ]] && return 0
        sleep 0.1
    done
    fail "the window \"$1\" did not take the keyboard focus within $(($2 / 10)) s (it is with \"$focused\")"
}
# confirm_dialog <name>: presses Return in the shown dialog of that name, whose name field holds what was typed.
# The field's completer list, when it is open, takes a Return of its own and the dialog stays: Return is pressed
# again, as a person would, while the dialog stays five seconds after the last one; three tries.
confirm_dialog() {
    local try
    for try in 1 2 3; do
        ((try == 1)) || echo "${walk_label:-walk}: the dialog \"$1\" stayed after Return; Return again"
        xdotool key Return
        for _ in $(seq 50); do
            window_shown "$1" || return 0
            sleep 0.1
        done
    done
    fail "the dialog \"$1\" stayed after three Returns"
}

# click_remembered_login <pattern> <what>: clicks 登录 of the login window's remembered-account panel (after
# tivora_window found the login window) until the fixed string appears anew. 登录 lies 130 px above the panel's
# foot; some starts lay the panel out 46 px shorter than the window (its content then sits higher): both places
# are tried, the other one is empty.
click_remembered_login() {
    local before login_y
    before=$(count_log "$1")
    for login_y in $((Y + HEIGHT - 130)) $((Y + HEIGHT - 176)) $((Y + HEIGHT - 130)) $((Y + HEIGHT - 176)); do
        click $((X + WIDTH / 2)) "$login_y"
        for _ in $(seq 30); do
            [[ $(count_log "$1") -gt $before ]] && return 0
            sleep 0.1
        done
    done
    wait_more "$1" "$before" 10 "$2"
}

# Steps of a walk or journey. The sourcing script sets shot_prefix (the screenshots' prefix, e.g. "walk") and
# calls walk_begin once; stop_after (a step name) ends the walk after that step's screenshot.
walk_begin() {
    command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/debian-packages.txt lists it)"
    mkdir -p "$artifacts"
    rm -f "$artifacts/$shot_prefix"-*.png
    shot_no=0
    pixels="$(dirname "$grab")/tivora_pixels"
}
# shot <step> [dim]: keeps the screen as <prefix>-<n>-<step>.png, once it has stopped changing (a page sliding in, a
# list gliding), and checks the program's output so far. With "dim" the screen is kept as it is: the grab tool waits
# for light points, and a dimmed screen (the screenshot window's mask) has few.
shot() {
    shot_no=$((shot_no + 1))
    local file="$artifacts/$shot_prefix-$shot_no-$1.png"
    if [[ ${2:-} == dim ]]; then
        "$grab" "$file" 1 >/dev/null 2>&1 || [[ -s $file ]] || fail "no screenshot"
    else
        "$grab" "$file" 60 still >/dev/null || fail "no screenshot"
    fi
    echo "$shot_prefix: $shot_no-$1 after ${SECONDS}s"
    qml_check
    if [[ -n ${stop_after:-} && $1 == "$stop_after" ]]; then
        cp "$log" "$artifacts/$shot_prefix-run.log"
        echo "$shot_prefix: stopped after $1 (TIVORA_WALK_STOP_AFTER)"
        exit 0
    fi
}
# A QML error or warning, or an empty key, anywhere in the program's output so far fails the walk, naming the line
# and the step.
qml_check() {
    bash "$qml_message_check" "$log" || fail "QML error or warning in the program's output (lines above)"
}
# main_window: finds the main window and sets win_x and win_y.
main_window() {
    tivora_window 900 4000 "main window"
    win_x=$X win_y=$Y
}
# close_colours <#rrggbb> <#rrggbb>: whether the colours are alike (each channel within 24).
close_colours() {
    local c d
    for c in 1 3 5; do
        d=$((16#${1:c:2} - 16#${2:c:2}))
        ((d >= -24 && d <= 24)) || return 1
    done
}
# run_again <saved log> [program]: ends the program and the peers, keeps the output so far as <saved log> in the
# home folder, starts scripts/run again (new peers) and waits for its login window offering the remembered account.
run_again() {
    kill -TERM "$run_pid"
    wait "$run_pid" 2>/dev/null || true
    mv "$log" "$home/$1"
    BUILD_DIR=$build_dir bash "$source_dir/scripts/run" --no-build ${2:-} >"$log" 2>&1 &
    run_pid=$!
    wait_log 'LoginPage panelUrl: qrc:/panels/ShortcutLogin.qml' 600 "login page offering the remembered account"
    tivora_window 300 899 "login window"
}
