#!/usr/bin/env bash
# Reads the output of a test or of the program a test started and fails on any QML error or warning, and on any
# line that shows a page working on an empty key (a service asked about "" or told there is no such item for it),
# printing each such line with its file and line number.
#
#   qml-message-check.sh <output file>...
#
# Exit status 0 when the files are clean, 1 when a line was found, 2 on bad use. The allowed messages are listed in
# qml-messages-allowed.txt beside this script: each group of entries is a comment giving its reason, then the
# patterns (extended regular expressions) of the messages it allows, one a line, up to a blank line.
set -uo pipefail

if [[ $# -eq 0 ]]; then
    echo "usage: qml-message-check.sh <output file>..." >&2
    exit 2
fi

# QML errors and warnings: the engine's "qrc:/file.qml:12: …" or "file:///…/Page.qml:12:5: …" lines and the
# JavaScript and binding faults, wherever they are printed.
qml_faults='(qrc|file):/[^ ]*\.(qml|js):[0-9]+(:[0-9]+)?: |TypeError|ReferenceError|is not a function|Cannot read property|invalid context|Binding loop|Unable to assign|Cannot assign|non-existent property|Error transferring'
# A service asked about an empty key: `GroupService::getGroupDetail "" - no such group conversation`,
# `ConversationService::getMsgSettingStatus ""`. A class's function names what it was asked; a callback's report of
# a value (`deleteConversationCallback::currentConversationKey ""`, no conversation open) is no request.
empty_keys='(^|[^A-Za-z_])[A-Z][A-Za-z_]*::[a-z][A-Za-z_]*:? ""( |$)'

allowed_file=$(dirname "${BASH_SOURCE[0]}")/qml-messages-allowed.txt
allowed=()
if [[ -f $allowed_file ]]; then
    reason=""
    while IFS= read -r entry || [[ -n $entry ]]; do
        if [[ -z $entry ]]; then
            reason=""
        elif [[ $entry == '#'* ]]; then
            reason=$entry
        elif [[ -z $reason ]]; then
            echo "qml-message-check: $allowed_file: the entry '$entry' gives no reason (a comment line above it)" >&2
            exit 2
        else
            allowed+=("$entry")
        fi
    done <"$allowed_file"
fi

found=0
for file in "$@"; do
    [[ -f $file ]] || continue
    while IFS= read -r hit; do
        text=${hit#*:}
        skip=0
        for pattern in "${allowed[@]+"${allowed[@]}"}"; do
            if [[ $text =~ $pattern ]]; then
                skip=1
                break
            fi
        done
        [[ $skip -eq 1 ]] && continue
        # The check's own report, echoed into a log it reads again, is not a new fault.
        [[ $text == 'QML message check: '* ]] && continue
        if [[ $found -eq 0 ]]; then
            echo "QML message check: a QML error or warning, or an empty key, in the output:" >&2
        fi
        found=$((found + 1))
        echo "QML message check: $file:$hit" >&2
    done < <(grep -naE -e "$qml_faults" -e "$empty_keys" "$file")
done
[[ $found -eq 0 ]]
