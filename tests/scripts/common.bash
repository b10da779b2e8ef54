# What the whole-program scripts share: counting checks, failing with a reason, and making sure
# the tools they drive are installed (a missing one fails the script; nothing is skipped).
checks=0

fail() {
  echo "FAIL: $*"
  exit 1
}

pass() {
  checks=$((checks + 1))
  echo "ok: $*"
}

needtools() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null || fail "$t is missing (see PACKAGES in the Makefile)"
  done
}
