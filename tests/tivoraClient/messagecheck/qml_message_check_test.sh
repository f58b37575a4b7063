#!/usr/bin/env bash
# The QML message check of the display tests (tests/common/private-display.sh with qml-message-check.sh): a page
# with a TypeError and a page that asks for the group of an empty key each fail the run, and the report names the
# line; the same pages without the fault pass.
#
# Arguments: <source folder> <page runner>
set -uo pipefail
source_dir=$1
runner=$2
pages=$source_dir/tests/tivoraClient/messagecheck
failures=0

# run_page <page> <expected status> [<text the report must hold>]
run_page() {
    local output status
    output=$(QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
        bash "$source_dir/tests/common/private-display.sh" "$runner" "$pages/$1" 2>&1)
    status=$?
    if [[ $status -ne $2 ]]; then
        echo "FAILED: $1 ended with status $status, expected $2; its output:"
        echo "$output"
        failures=$((failures + 1))
    elif [[ -n ${3:-} ]] && ! grep -F -- "QML message check: " <<<"$output" | grep -qF -- "$3"; then
        echo "FAILED: the report on $1 does not name '$3'; its output:"
        echo "$output"
        failures=$((failures + 1))
    else
        echo "ok: $1 (status $status)"
    fi
}

run_page typeerror.qml 1 "typeerror.qml:6: TypeError: Property 'action' of object [object Object] is not a function"
run_page typeerror-clean.qml 0
run_page emptykey.qml 1 'GroupService::getGroupDetail "" - no such group conversation'
run_page emptykey-clean.qml 0
[[ $failures -eq 0 ]]
