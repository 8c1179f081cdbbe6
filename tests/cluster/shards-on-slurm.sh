#!/usr/bin/env bash
# imbrix-batch's shards as a real scheduler runs them: a single-machine Slurm (slurmctld, slurmd
# and munged of Debian's packages, configured in a folder of their own and stopped again)
# runs an array job of 4 tasks over a tree of 200 photos. The reports merge, the results are
# the bytes of one run, a task stopped by SIGTERM says so (status 130, its report ends
# "stopped") and, submitted again with --update, finishes its share. GNU parallel running the
# same shards gives the same bytes.
# Usage: tests/cluster/shards-on-slurm.sh BUILD/cli/imbrix-batch
set -euo pipefail
batch=$(realpath "$1")
work=$(mktemp -d /tmp/imbrix-slurm.XXXXXX)
chmod 755 "$work"  # munged runs as its own user
pids=()
finish() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # munged puts itself in the background: its pid file names it.
  if [[ -s $work/munge/munged.pid ]]; then
    local munged
    munged=$(cat "$work/munge/munged.pid")
    kill "$munged" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$munged" 2>/dev/null || break; sleep 0.1; done
  fi
  if ((status != 0)); then
    echo "== the run failed; Slurm's logs:" >&2
    tail -n 30 "$work"/*.log "$work"/*.out "$work"/munge/*.log >&2 || true
  fi
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "shards-on-slurm: $*" >&2
  exit 1
}

# 200 photos in a tree of years and months: 12 pictures of 1600 x 1200 made by ImageMagick
# (baseline, progressive, 4:4:4 and grey among them), linked under many names: the hash of a
# path, not its content, chooses its shard.
mkdir -p "$work/base"
seq 12 | xargs -P 2 -I{} sh -c 'convert -seed {} -size 1600x1200 plasma: -quality 92 \
  $(case {} in 3) echo -interlace JPEG;; 7) echo -sampling-factor 1x1;; 11) echo -colorspace Gray;; esac) \
  "$1/base/plasma-{}.jpg"' _ "$work"
mapfile -t bases < <(cd "$work/base" && ls)
((${#bases[@]} == 12)) || fail "the pictures were not made"
for i in $(seq 0 199); do
  folder="$work/src/$((2020 + i % 4))/$(printf '%02d' $((1 + i % 12)))"
  mkdir -p "$folder"
  ln "$work/base/${bases[i % ${#bases[@]}]}" "$folder/IMG_$(printf '%04d' "$i").jpg"
done
options=(-q -r --max 800x800 --quality 85)
"$batch" "${options[@]}" "$work/src" "$work/one"
[[ $(find "$work/one" -name '*.jpg' | wc -l) -eq 200 ]] || fail "one run did not write 200 results"

# Slurm on this machine alone, its files in $work.
host=$(hostname -s)
mkdir -p "$work/state" "$work/spool" "$work/munge"
chown munge:munge "$work/munge"
chmod 755 "$work/munge"
runuser -u munge -- mungekey --create --keyfile="$work/munge/munge.key"
runuser -u munge -- /usr/sbin/munged --socket="$work/munge/munge.socket" \
  --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
  --seed-file="$work/munge/seed"
cat >"$work/slurm.conf" <<CONF
ClusterName=imbrix
SlurmctldHost=$host
SlurmUser=root
SlurmctldPort=16817
SlurmdPort=16818
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
MinJobAge=600
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=imbrix Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
/usr/sbin/slurmctld -D -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
pids+=($!)
/usr/sbin/slurmd -D -f "$SLURM_CONF" >"$work/slurmd.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  sinfo -h -o '%T' 2>/dev/null | grep -qE '^(idle|mixed|allocated)' && break
  sleep 0.2
done
sinfo -h -o '%T' | grep -qE '^(idle|mixed|allocated)' || fail "the Slurm node did not come up"

# The array's tasks: one CPU each, the shard from Slurm's variables, the status kept.
cat >"$work/task.sh" <<TASK
#!/usr/bin/env bash
srun "$batch" ${options[*]} --report "$work/report-\$SLURM_ARRAY_TASK_ID.jsonl" "\$@" \
  "$work/src" "$work/shards"
echo \$? >"$work/status-\$SLURM_ARRAY_TASK_ID"
TASK
chmod +x "$work/task.sh"
wait_for_tasks() {  # until the job has left the queue
  for _ in $(seq 600); do
    [[ -z $(squeue -h -j "$1" 2>/dev/null) ]] && return 0
    sleep 0.2
  done
  fail "job $1 did not end"
}

# Task 2 is held at its first photos (SIGSTOP), sent SIGTERM through Slurm, and let go: it
# finishes the photo in hand and stops.
job=$(sbatch --parsable --array=0-3 -c 1 -o "$work/task-%a.out" "$work/task.sh" --jobs 1)
stopped=""
for _ in $(seq 1000); do
  pid=$(pgrep -f "report-2.jsonl" | while read -r p; do
    [[ $(cat /proc/"$p"/comm 2>/dev/null) == imbrix-batch ]] && echo "$p"
  done | head -n 1) || true
  records=$(grep -c '"source"' "$work/report-2.jsonl" 2>/dev/null) || records=0
  if [[ -n $pid ]] && ((records >= 1)); then
    kill -STOP "$pid"
    stopped=$pid
    break
  fi
  sleep 0.01
done
[[ -n $stopped ]] || fail "task 2 was not seen at work"
scancel --signal=TERM "${job}_2"
term_pending() {  # SIGTERM (15: bit 14) waits in the held process's pending signals
  local name mask
  while read -r name mask; do
    [[ $name == SigPnd: || $name == ShdPnd: ]] && ((0x$mask & 0x4000)) && return 0
  done </proc/"$stopped"/status
  return 1
}
for _ in $(seq 200); do
  term_pending && break
  sleep 0.05
done
term_pending || fail "Slurm did not deliver SIGTERM to task 2"
kill -CONT "$stopped"
wait_for_tasks "$job"
for k in 0 1 3; do
  [[ $(cat "$work/status-$k") == 0 ]] || fail "task $k ended with status $(cat "$work/status-$k")"
done
[[ $(cat "$work/status-2") == 130 ]] || fail "the stopped task ended with $(cat "$work/status-2"), not 130"
tail -n 1 "$work/report-2.jsonl" | grep -q '"end":"stopped"' || fail "the stopped task's report does not say so"
if "$batch" --merge-reports "$work/merged.jsonl" "$work"/report-{0,1,2,3}.jsonl 2>"$work/refused"; then
  fail "a report of a stopped shard was merged"
fi
grep -q "stopped" "$work/refused" || fail "the merge did not say which shard stopped: $(cat "$work/refused")"
[[ $(find "$work/shards" -name '*.jpg' | wc -l) -lt 200 ]] || fail "the stopped task wrote its whole share"

# Task 2 again: the photos it wrote are up to date, the others are made. Submitted alone, it
# is an array of one task, so its shard is named.
job=$(sbatch --parsable --array=2 -c 1 -o "$work/task-again.out" "$work/task.sh" --update \
  --shard 3/4)
wait_for_tasks "$job"
[[ $(cat "$work/status-2") == 0 ]] || fail "task 2 again ended with $(cat "$work/status-2")"
"$batch" --merge-reports "$work/merged.jsonl" "$work"/report-{0,1,2,3}.jsonl
[[ $(grep -c '"source"' "$work/merged.jsonl") == 200 ]] || fail "the merged report does not hold 200 files"
diff -r "$work/one" "$work/shards" >/dev/null || fail "the shards' results differ from one run's"
echo "Slurm: 4 tasks, one stopped and submitted again, wrote one run's 200 results; reports merged"

# GNU parallel, two tasks at a time, the same shards.
parallel --will-cite -j 2 "$batch" "${options[@]}" --shard {}/4 --report "$work/parallel-{}.jsonl" \
  "$work/src" "$work/parallel" ::: 1 2 3 4
"$batch" --merge-reports "$work/parallel.jsonl" "$work"/parallel-{1,2,3,4}.jsonl
diff -r "$work/one" "$work/parallel" >/dev/null || fail "GNU parallel's shards differ from one run's"
echo "GNU parallel: 4 shards wrote one run's 200 results; reports merged"
