# shellcheck shell=bash
# Phases of scripts/run.sh and scripts/sample.sh (sourced, not run): each
# phase prints one line when it ends, with its elapsed time; a build shows
# its own progress (the percent CMake's build prints, or Ninja's step
# count) while it runs. Everything a phase's commands write goes to its log
# in KV_RUN_LOGS (default build/run), whose name is printed when the phase
# fails, with the log's last lines.
#
#   phase "what it does" LOGNAME command [args...]
#
# Answers the command's exit status.

kv_logs=${KV_RUN_LOGS:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/run}
mkdir -p "$kv_logs"
export KV_RUN_LOGS=$kv_logs

# "1m05s" for 65 seconds.
phase_time() {
    local s=$1
    if [ "$s" -ge 60 ]; then
        printf '%dm%02ds' $((s / 60)) $((s % 60))
    else
        printf '%ds' "$s"
    fi
}

# Reads a build's output and shows its percent: rewritten in place on a
# terminal, else one line at every tenth.
phase_progress() {
    local title=$1 line percent shown=-1 tty=0
    [ -t 2 ] && tty=1
    while IFS= read -r line; do
        percent=
        if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
            percent=${BASH_REMATCH[1]}
        elif [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] && [ "${BASH_REMATCH[2]}" -gt 0 ]; then
            percent=$((BASH_REMATCH[1] * 100 / BASH_REMATCH[2]))
        fi
        [ -n "$percent" ] || continue
        ((10#$percent > shown)) || continue
        if [ $tty = 1 ]; then
            printf '\r  %s: %d%%' "$title" $((10#$percent)) >&2
            shown=$((10#$percent))
        elif ((10#$percent / 10 > shown / 10 || shown < 0)); then
            printf '  %s: %d%%\n' "$title" $((10#$percent)) >&2
            shown=$((10#$percent))
        fi
    done
    [ $tty = 1 ] && [ $shown -ge 0 ] && printf '\r\033[K' >&2
    return 0
}

phase() {
    local title=$1 log=$kv_logs/$2.log status=0 start=$SECONDS
    shift 2
    printf '== %s (%s)\n' "$title" "$(date '+%H:%M:%S')" >>"$log"
    "$@" > >(tee -a "$log" | phase_progress "$title") 2>&1 || status=$?
    # The progress reader ends with the command's output.
    wait $! 2>/dev/null || true
    local took
    took=$(phase_time $((SECONDS - start)))
    if [ $status = 0 ]; then
        printf '%-52s %8s\n' "$title" "$took" >&2
    else
        printf '%-52s %8s  FAILED (exit %d)\n' "$title" "$took" "$status" >&2
        echo "  full log: $log; its last lines:" >&2
        tail -n 15 "$log" | sed 's/^/    /' >&2
    fi
    return $status
}
