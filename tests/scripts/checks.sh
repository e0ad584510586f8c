# The start shared by the script tests that count their failed checks
# (sourced, not a test of its own): a fresh directory $tmp, removed when
# the test ends, and fail, which reports a failed check and counts it in
# $failures for the test's closing status.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
