#!/usr/bin/env bash
# Runs a test program on a private session bus with a keyring daemon of its own (its login keyring made in a
# private home and unlocked with a throwaway password; an empty one would make the daemon ask a prompter), so the desk's secret store is the desktop's Secret Service without touching
# the user's. Arguments: the program and its arguments.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run"
chmod 700 "$home/run"
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
export XDG_RUNTIME_DIR=$home/run TIVORA_TEST_KEYRING=1
exec dbus-run-session -- bash -c '
    printf "tivora-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' keyring "$@"
