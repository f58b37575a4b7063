# Sourced by the tests that start the client through scripts/run: a private home for the client, its log in
# $log, and, when the test ends, scripts/run (started in the background as $run_pid) ended with the client and
# the peers it started, and the home removed.
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
unset TIVORA_SERVER_CONFIG XDG_DOCUMENTS_DIR
# The account's guard (a lock file) lives in the runtime folder: a private one, so that a client started by another
# test of the same user on this machine does not hold the account.
export XDG_RUNTIME_DIR=$home/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
log=$home/run.log
run_pid=""
finish() {
    if [[ -n $run_pid ]] && kill -0 "$run_pid" 2>/dev/null; then
        kill -TERM "$run_pid" 2>/dev/null || true
        wait "$run_pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap finish EXIT
