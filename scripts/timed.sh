# Sourced by the build and test scripts: `timed NAME COMMAND...` runs COMMAND and, when
# IMBRIX_STAGE_LOG names a file, appends the seconds it took and NAME to it, passed or not.
timed() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  if [[ -n ${IMBRIX_STAGE_LOG:-} ]]; then
    printf '%6d s  %s%s\n' $((SECONDS - start)) "$name" "$([[ $status -eq 0 ]] || echo " (failed)")" \
      >>"$IMBRIX_STAGE_LOG"
  fi
  return "$status"
}
