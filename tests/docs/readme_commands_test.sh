#!/usr/bin/env bash
# Runs every command the README shows, as written, from a scratch folder that looks like the top of
# the tree (build/, sim/ and client/ reached through links), and checks that each exits with status 0.
#   readme_commands_test.sh README BUILD_DIR SOURCE_DIR SCRATCH_DIR
# What cannot run here is said, not hidden:
# - the set-up and test commands are what CI itself runs, and installing a package needs root;
# - a command that opens a window runs on a virtual display and is stopped with Ctrl-C after a few
#   seconds: it must still be running then, and must end as Ctrl-C ends it (status 130) or 0;
# - a program the machine lacks (a player at the end of a pipe) is replaced by a sink, and said so;
# - benchmarks run with a short minimum time per case (their flag's environment variable).
set -uo pipefail
readme=$1
build=$2
source_dir=$3
scratch=$4

rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/docs"
ln -s "$build" "$scratch/build"
ln -s "$source_dir/sim" "$scratch/sim"
ln -s "$source_dir/client" "$scratch/client"
cd "$scratch" || exit 1
export HOME=$scratch/home ZELDCAM_STATE_DIR=$scratch/state XDG_RUNTIME_DIR=$scratch/home
export GST_REGISTRY=$scratch/gst-registry.bin BENCHMARK_MIN_TIME=0.01

# The README's shell blocks, one command a line (continuation lines joined, comment lines dropped).
commands() {
    awk '/^```sh/ { inside = 1; next }
         /^```/   { inside = 0; next }
         inside {
             line = line $0
             if (line ~ /\\$/) { sub(/\\$/, "", line); next }
             if (line !~ /^[ \t]*#/ && line !~ /^[ \t]*$/) print line
             line = ""
         }' "$readme"
}

opens_window() {
    [[ $1 =~ zeldcam.*\ view($|\ ) && $1 != *--frames* ]] ||
        [[ $1 =~ zeldcam.*\ pages($|\ +#) ]] || [[ $1 == *autovideosink* ]]
}

failures=0 ran=0
report() { # STATUS COMMAND [NOTE]
    if [ "$1" -ne 0 ]; then
        echo "FAILED (exit $1): $2 ${3:-}"
        failures=$((failures + 1))
    else
        echo "ok: $2 ${3:-}"
    fi
}

while IFS= read -r command; do
    note=""
    case $command in
    scripts/setup*)
        echo "not run here (CI runs it): $command"
        continue
        ;;
    *sudo\ apt-get*)
        echo "not run here (needs root; the packaging test installs the package's tree): $command"
        continue
        ;;
    esac
    ran=$((ran + 1))
    if [[ $command == export\ * ]]; then
        eval "$command"
        report $? "$command"
        continue
    fi
    runnable=$command
    if [[ $runnable == *"| ffplay -"* ]] && ! command -v ffplay >/dev/null; then
        runnable=${runnable/| ffplay -/| cat >/dev/null}
        note="(ffplay is not installed: its input went to a sink)"
    fi
    if opens_window "$command"; then
        xvfb-run -a timeout --preserve-status -s INT -k 10 4 bash -c "exec $runnable" </dev/null \
            >"$scratch/last.log" 2>&1
        status=$?
        # Ctrl-C ends a window with 130, as it ends a capture.
        [[ $status -eq 130 ]] && status=0
        note="$note (window: stopped with Ctrl-C after 4 s)"
    else
        timeout -k 10 300 bash -c "$runnable" </dev/null >"$scratch/last.log" 2>&1
        status=$?
    fi
    [ "$status" -ne 0 ] && tail -5 "$scratch/last.log"
    report "$status" "$command" "$note"
done < <(commands)

echo "$ran commands run, $failures failed"
[ "$ran" -gt 0 ] && [ "$failures" -eq 0 ]
