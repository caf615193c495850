#!/usr/bin/env bash
# A Ctrl-C right after scanimage names a page: a feeder batch with
# `--batch --batch-print` gets SIGINT as soon as it prints page N's file
# name (N = 1 to 6), on the emulated ZOD50 over USB and the network link and
# on the KG20 with 16 KiB and 4 KiB read grants, simplex and duplex. The
# signal can fall between two of scanimage's calls (it has just closed the
# page and not yet called sane_start for the next): the cancel then meets
# no call, ends the job, and scanimage's batch goes on with a new job. For
# each run the script says which call the backend's log says the cancel
# met, the pages delivered, whether the batch went on after the page in
# flight, the sheets taken from the tray of which no page was delivered and
# the pages of the sheets taken that were not (a duplex sheet's rear counts
# when its front came), and scanimage's exit status. In every second run, if
# its batch goes on, a second SIGINT follows the next page, and the time
# until scanimage is gone is shown.
#
# Usage: bench/cancel/sigint_between_pages.sh [-r ROUNDS] [-b BUSY] [-j JOBS]
#            [-c CASES] [-p PREFIX] [-k]
#   ROUNDS  passes over pages 1 to 6 and both sources per case (default 1)
#   BUSY    busy loops run beside the scans (default 0)
#   JOBS    runs at once (default 1)
#   CASES   a list of zod50_usb, zod50_net, kg20_16k, kg20_4k (default all)
#   PREFIX  the installed tree (default build/default/prefix; make it with
#           cmake --install build/default --prefix build/default/prefix)
#   -k      keep the folder (scanimage's log, page files) of a run whose
#           scanimage exit status is neither 0 nor 2 (Operation was cancelled)
# One line per run, then a summary per case, on stdout.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
rounds=1 busy=0 jobs=1 cases="zod50_usb zod50_net kg20_16k kg20_4k" prefix=$top/build/default/prefix keep=0
while getopts r:b:j:c:p:k opt; do
  case $opt in
    r) rounds=$OPTARG ;; b) busy=$OPTARG ;; j) jobs=$OPTARG ;; c) cases=$OPTARG ;; p) prefix=$OPTARG ;; k) keep=1 ;;
    *) sed -n '2,30s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
emu=$prefix/bin/kestova-scanner-sim
[ -x "$emu" ] || { echo "no installed tree at $prefix" >&2; exit 1; }
export SANE_CONFIG_DIR=$prefix/etc/sane.d LD_LIBRARY_PATH=$prefix/lib/sane

# The ZOD50 feeds up to a dozen sheets ahead over the network link, so its
# tray keeps enough for the batch to go on after the cancel's loss; the KG20
# feeds one ahead, and a run that goes on to its tray's end takes seconds a
# sheet at 4 KiB grants.
zod_sheets=25 kg_sheets=9
zod_opts="--mode Gray --resolution 100 -x 100 -y 120"
kg_opts="--mode Gray --resolution 300 -x 50 -y 50.8"
case_device() {
  case $1 in
    zod50_usb) echo "ZOD50,sheets=$zod_sheets" ;;
    zod50_net) echo "ZOD50,sheets=$zod_sheets,link=net" ;;
    kg20_16k) echo "KG20,sheets=$kg_sheets,sheet_length=300,max_grant=16384" ;;
    kg20_4k) echo "KG20,sheets=$kg_sheets,sheet_length=300,max_grant=4096" ;;
  esac
}

# Runs inside the launcher, in the run's folder: the signal as soon as
# scanimage's stdout names page N (read through a FIFO, so that nothing
# polls; bash's own clock and kill, so that nothing is started before the
# signal), and, with TWICE=1, a second one after the next page when the log
# says the first met no call.
inner='
mkfifo out
SANE_DEBUG_KESTOVA_DS=2 scanimage --format=pnm --source "$SOURCE" $OPTS --batch="$PWD/p%d.pnm" --batch-print >out 2>err &
p=$!
n=0
while IFS= read -r line; do
  n=$((n + 1))
  if [ "$n" -eq "$N" ]; then
    kill -INT "$p"
  elif [ "$n" -gt "$N" ] && [ "$TWICE" = 1 ] && [ -z "${second:-}" ] && grep -q "sane_cancel: met no call" err; then
    second=$EPOCHREALTIME; kill -INT "$p"; echo "$second" >second_at
  fi
done <out
wait "$p"; echo $? >status; echo "$EPOCHREALTIME" >exit_at
'

# One run: prints "case source N met pages went_on lost_sheets lost_pages
# status second_ms".
run_one() {
  local name=$1 source=$2 n=$3 twice=$4
  local dir device model total fed pages sheets sides=1 met went_on second_ms=- status
  dir=$(mktemp -d /tmp/ks_sigint_XXXXXX)
  device=$(case_device "$name")
  model=${device%%,*}
  mkdir "$dir/home"
  local extra=()
  if [ "$model" = KG20 ]; then
    device="$device,feeder_report=$dir/feeder"
    total=$kg_sheets
  else
    extra=(--sheets-left "$dir/left")
    total=$zod_sheets
  fi
  local opts=$zod_opts
  [ "$model" = KG20 ] && opts=$kg_opts
  (cd "$dir" && SOURCE=$source OPTS=$opts N=$n TWICE=$twice \
    timeout 600 "$emu" --home "$dir/home" --device "$device" "${extra[@]}" -- bash -c "$inner" >/dev/null 2>&1)
  pages=$(ls "$dir" | grep -c '^p[0-9]*\.pnm$')
  if [ "$model" = KG20 ]; then
    fed=$(awk '$1 == "sheets_picked" { print $2 }' "$dir/feeder" 2>/dev/null)
  else
    fed=$(( total - $(awk '{ print $2 }' "$dir/left" 2>/dev/null || echo "$total") ))
  fi
  # A duplex sheet is two pages.
  [ "$source" = "ADF Duplex" ] && sides=2
  sheets=$(( (pages + sides - 1) / sides ))
  met=$(grep -m1 -o 'sane_cancel: met .*' "$dir/err" 2>/dev/null | sed 's/sane_cancel: met //; s/ /_/g')
  # After a cancel that met no call the next page is a new job's; after
  # one that met a call only the page in flight may follow.
  went_on=no
  if [ "$met" = no_call ] && [ "$pages" -gt "$n" ] || [ "$pages" -gt $((n + 1)) ]; then went_on=yes; fi
  # A second signal ends scanimage with sheets fed for the new job: no
  # count of the first signal's loss then.
  local lost="$(( ${fed:-0} - sheets )) $(( ${fed:-0} * sides - pages ))"
  if [ -e "$dir/second_at" ]; then
    second_ms=$(awk '{ t[NR] = $1 } END { printf "%.0f", (t[2] - t[1]) * 1000 }' "$dir/second_at" "$dir/exit_at")
    lost="- -"
  fi
  status=$(cat "$dir/status" 2>/dev/null || echo -)
  echo "$name ${source// /_} $n ${met:-none} $pages $went_on $lost $status $second_ms"
  if [ "$keep" = 1 ] && [ "$status" != 0 ] && [ "$status" != 2 ]; then
    echo "# kept: $dir"
  else
    rm -rf "$dir"
  fi
}

busy_pids=()
stop_busy() { [ ${#busy_pids[@]} -gt 0 ] && kill "${busy_pids[@]}" 2>/dev/null; }
trap stop_busy EXIT
for ((i = 0; i < busy; i++)); do
  (while :; do :; done) &
  busy_pids+=($!)
done

echo "# $(date -Is) load: $(cut -d' ' -f1-3 /proc/loadavg), busy loops: $busy, runs at once: $jobs"
echo "# case source page met pages went_on lost_sheets lost_pages status second_ms"
results=$(mktemp /tmp/ks_sigint_results_XXXXXX)
k=0
for ((r = 0; r < rounds; r++)); do
  for name in $cases; do
    for source in "ADF Front" "ADF Duplex"; do
      for n in 1 2 3 4 5 6; do
        while [ "$(jobs -rp | wc -l)" -gt $((busy + jobs - 1)) ]; do wait -n; done
        # Counted here: the words of a command run in the background are
        # expanded in its own process.
        twice=$((k % 2)) k=$((k + 1))
        run_one "$name" "$source" "$n" "$twice" >>"$results" &
      done
    done
  done
done
while [ "$(jobs -rp | wc -l)" -gt "$busy" ]; do wait -n; done
cat "$results"
echo "# $(date -Is) load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# case runs no_call went_on lost_sheets_after_no_call lost_pages_after_no_call" \
  "lost_sheets_after_a_call lost_pages_after_a_call (each median,max) exit_0 exit_2 exit_other second_sigint_ms(max)"
awk '
  function med(list,   n, a, i, j, t) {
    n = split(list, a, " "); if (n == 0) return "-,-"
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return a[int((n + 1) / 2)] "," a[n]
  }
  /^#/ { next }
  { runs[$1]++
    k = ($4 == "no_call") ? "n" : "c"
    if (k == "n") { nc[$1]++; if ($6 == "yes") on[$1]++ }
    if ($7 != "-") { ls[$1, k] = ls[$1, k] " " $7; lp[$1, k] = lp[$1, k] " " $8 }
    if ($9 == 0) e0[$1]++; else if ($9 == 2) e2[$1]++; else eo[$1]++
    if ($10 != "-" && $10 + 0 > sec[$1] + 0) sec[$1] = $10 }
  END { for (c in runs) printf "%s %d %d %d %s %s %s %s %d %d %d %s\n", c, runs[c], nc[c], on[c],
          med(ls[c, "n"]), med(lp[c, "n"]), med(ls[c, "c"]), med(lp[c, "c"]), e0[c], e2[c], eo[c],
          (c in sec) ? sec[c] : "-" }
' "$results" | sort
rm -f "$results"
