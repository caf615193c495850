#!/bin/sh
# The KG20 device-information fuzz target while another process holds the
# user's job lock: the target's lock folder is its own, so it runs its
# seeds at once instead of waiting the lock's minute on an input.
#   fuzz_own_lock_folder_test.sh FUZZ-TARGET SEED-FOLDER
set -eu
target=$1
seeds=$2
run=$(mktemp -d)  # the user's private runtime folder for this test
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$run"' EXIT
mkdir -m 700 "$run/ksmfp" "$run/found"
lock="$run/ksmfp/Global\\CKG10Event"
(umask 077 && : > "$lock")
# The holder is one process, which takes the lock with it when killed.
(exec 9>"$lock" && flock -x 9 && exec sleep 300) >/dev/null 2>&1 &
holder=$!
n=0
while flock -n "$lock" true; do
  n=$((n + 1))
  [ $n -lt 200 ] || { echo "the job lock was never taken" >&2; exit 1; }
  sleep 0.05
done
# One input that waited for the lock would take the lock's whole minute.
if ! XDG_RUNTIME_DIR=$run timeout 50 "$target" -runs=20 -seed=1 "$run/found" "$seeds"; then
  echo "the fuzz target did not finish while the user's job lock was held elsewhere" >&2
  exit 1
fi
