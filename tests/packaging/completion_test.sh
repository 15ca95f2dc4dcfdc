#!/usr/bin/env bash
# Completes command lines as bash would on a Tab and checks what is offered.
#   completion_test.sh ZELDCAM COMPLETION_SCRIPT STATE_DIR
set -uo pipefail
program=$1
export ZELDCAM_STATE_DIR=$3
source /usr/share/bash-completion/bash_completion
source "$2"

failures=0
# expect "WORDS..." OFFERED...: completing the last word of WORDS offers at least OFFERED.
expect() {
    local line=$1
    shift
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_WORDS[0]=$program
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$program ${line#* }"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _zeldcam zeldcam "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local want
    for want in "$@"; do
        if ! printf '%s\n' "${COMPREPLY[@]}" | grep -qxF -- "$want"; then
            echo "FAIL: '$line' offers [${COMPREPLY[*]}], not $want"
            failures=$((failures + 1))
        fi
    done
}

expect "zeldcam ca" cameras capture
expect "zeldcam --camera " color-f7 mono-fixed bin-f7 yuv-fixed
expect "zeldcam capture --for" --format
expect "zeldcam capture --format rg" RGB3 RGB4
expect "zeldcam capture --container " png y4m
expect "zeldcam controls " get set
expect "zeldcam controls set bright" brightness=
expect "zeldcam --camera mono-fixed controls get ga" gain
expect "zeldcam controls set --a" --auto
expect "zeldcam profile " list check registers
expect "zeldcam property " get set support
exit $((failures > 0))
