# Phase lines for scripts/run, check and package (sourced, from the project folder): one line
# on standard error as each phase starts, naming the log file that takes the phase's own
# output. On a terminal a build's line counts its steps as they finish.
#   phase_lines_start NAME PREFIX   the log is build/logs/NAME.log, emptied; each phase line
#                                   starts with PREFIX

phase_log=""
phase_log_name=""
phase_prefix=""

phase_lines_start() {
  mkdir -p build/logs
  phase_log_name="build/logs/$1.log"
  # Absolute, for phases that run in another folder.
  phase_log="$PWD/$phase_log_name"
  phase_prefix="$2"
  : >"$phase_log"
}

# missing_packages: how many Debian packages scripts/install-deps would install.
missing_packages() {
  scripts/install-deps --missing | wc -l
}

# install_missing_packages: scripts/install-deps as a logged phase, when it has anything to
# install.
install_missing_packages() {
  local missing
  missing="$(missing_packages)"
  if ((missing > 0)); then logged "installing $missing packages" scripts/install-deps; fi
}

# logged WHAT COMMAND...: the phase line, then COMMAND with its output in the log.
logged() {
  local what=$1 status=0 first_line
  shift
  echo "$phase_prefix$what (details in $phase_log_name)" >&2
  first_line=$(phase_log_header "$what" "$@")
  "$@" >>"$phase_log" 2>&1 </dev/null || status=$?
  if ((status != 0)); then log_failure "$what" "$status" "$first_line"; fi
  return "$status"
}

# logged_build WHAT COMMAND...: as logged, for a command that runs ninja; on a terminal the
# phase line shows ninja's count of finished steps.
logged_build() {
  local what=$1 status=0 first_line line on_terminal=0 step='^\[([0-9]+)/([0-9]+)\] '
  shift
  local details="(details in $phase_log_name)"
  if [[ -t 2 ]]; then
    on_terminal=1
    printf '%s' "$phase_prefix$what $details" >&2
  else
    echo "$phase_prefix$what $details" >&2
  fi
  first_line=$(phase_log_header "$what" "$@")
  NINJA_STATUS="[%f/%t] " "$@" </dev/null 2>&1 | while IFS= read -r line; do
    printf '%s\n' "$line"
    if ((on_terminal)) && [[ $line =~ $step ]]; then
      printf '\r\033[K%s: %s/%s steps %s' "$phase_prefix$what" "${BASH_REMATCH[1]}" \
        "${BASH_REMATCH[2]}" "$details" >&2
    fi
  done >>"$phase_log" || status=$?
  if ((on_terminal)); then echo >&2; fi
  if ((status != 0)); then log_failure "$what" "$status" "$first_line"; fi
  return "$status"
}

# phase_log_header WHAT COMMAND...: marks the phase's start in the log; prints the number of
# the phase's first line of output.
phase_log_header() {
  local what=$1
  shift
  printf '\n== %s: %s\n' "$what" "$*" >>"$phase_log"
  echo $(($(wc -l <"$phase_log") + 1))
}

# log_failure WHAT STATUS FIRST_LINE: what failed, and the phase's output from ninja's first
# failed step (or its end) on standard error, so that a failure is seen without the log.
log_failure() {
  echo "$phase_prefix$1 failed (exit status $2); from $phase_log_name:" >&2
  local output first_failure
  output="$(tail -n "+$3" "$phase_log")"
  first_failure="$(grep -n -m 1 '^FAILED: ' <<<"$output" | cut -d: -f1 || true)"
  if [[ -n $first_failure ]]; then
    tail -n "+$first_failure" <<<"$output" | head -n 60 >&2
  else
    tail -n 40 <<<"$output" >&2
  fi
}
