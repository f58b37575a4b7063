# Sourced by the tests that start the client through scripts/run: a private home for the client, its log in
# $log, and, when the test ends, scripts/run (started in the background as $run_pid) ended with the client and
# the peers it started, and the home removed. The program's output of every start (the *.log files of the home)
# then goes through the QML message check: a QML error or warning, or an empty key, fails the test.
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
unset TIVORA_SERVER_CONFIG XDG_DOCUMENTS_DIR
# The account's guard (a lock file) lives in the runtime folder: a private one, so that a client started by another
# test of the same user on this machine does not hold the account.
export XDG_RUNTIME_DIR=$home/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
log=$home/run.log
run_pid=""
qml_message_check=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../common" && pwd)/qml-message-check.sh
finish() {
    local status=$?
    if [[ -n $run_pid ]] && kill -0 "$run_pid" 2>/dev/null; then
        kill -TERM "$run_pid" 2>/dev/null || true
        wait "$run_pid" 2>/dev/null || true
    fi
    bash "$qml_message_check" "$home"/*.log || status=1
    rm -rf "$home"
    exit "$status"
}
trap finish EXIT
# log_lines: how many lines the program's output holds now. A script that waits for a second main page in the same
# output (a login after a logout, without a new start) takes this count before that login and hands it on to
# wait_main_page, which then looks only at the lines after it.
log_lines() { wc -l <"$log"; }
# wait_main_page [<lines before>]: waits (up to 60 s each) until the program's output, past its first <lines
# before> lines (default: none), holds the main page's creation and then the first completion of the user's data
# after the login, which takes the page out of its loading mask. The conversation tab's progress panel is no sign
# to wait for: it is only made when the page comes before the data, and on a busy machine the data may be in
# first, when the tab shows its welcome panel at once. A wait that runs out, or scripts/run ending meanwhile,
# fails the test through the sourcing script's fail().
wait_main_page() {
    local from=${1:-0}
    wait_output_after "$from" 'Mainpage onCompleted.' "main page"
    wait_output_after "$from" 'slot_dataInitProgressBarValue getIsAutoReconnected(): false' \
        "main page out of its loading mask"
}
# wait_output_after <lines before> <fixed string> <what>: waits up to 60 s for the string in the output past its
# first <lines before> lines.
wait_output_after() {
    for _ in $(seq 600); do
        grep -qF -- "$2" < <(tail -n "+$(($1 + 1))" "$log") && return 0
        kill -0 "$run_pid" 2>/dev/null || fail "scripts/run ended while waiting for the $3"
        sleep 0.1
    done
    fail "no $3 within 60 s (awaited \"$2\" in the program's output)"
}
