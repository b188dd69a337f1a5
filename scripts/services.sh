# Shell functions that start and stop the servers tolva talks to, on loopback.
# Sourced by scripts/test and scripts/run.

# A free loopback port outside the range the kernel gives outgoing
# connections, which could take a port of that range before its server binds.
# Free on every address, over TCP and UDP: the stand-ins listen on other
# loopback addresses too (the gateway NEs on 127.48.x.y, the SNMP agents), so
# a port another run's stand-in holds there is not handed out again.
tolva_free_port() {
  python3 - <<'PY'
import random, socket
lo, hi = map(int, open("/proc/sys/net/ipv4/ip_local_port_range").read().split())
first, last = (10000, lo - 1) if lo > 12000 else (hi + 1, 65535)
ports = list(range(first, last + 1))
random.shuffle(ports)

def free(port):
    for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
        s = socket.socket(socket.AF_INET, kind)
        try:
            s.bind(("", port))
        except OSError:
            return False
        finally:
            s.close()
    return True

for port in ports:
    if free(port):
        print(port)
        break
else:
    raise SystemExit("no free port")
PY
}

# tolva_ports_free WHAT=PORT...: true when nothing listens on 127.0.0.1 on
# any PORT; else says on stderr which port is taken and by whom it was
# expected (WHAT), and is false. A program on a port the system's processes
# connect to would receive what they send there.
tolva_ports_free() {
  local spec port
  for spec in "$@"; do
    port=${spec##*=}
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "port $port (${spec%=*}) is already in use on 127.0.0.1 by a program this run did not start:" \
        "stop it, or configure another port; nothing started" >&2
      return 1
    fi
  done
  return 0
}

# tolva_private_dirs DIR...: each DIR (made when missing) and what it holds
# readable by its owner only: group and other bits are taken from every
# folder and file that carries no access control list of its own, so that an
# ACL an operator set (see the README: logs readable by a group) stays.
tolva_private_dirs() {
  python3 - "$@" <<'PY'
import os, stat, sys

def has_acl(path):
    try:
        return any(n.startswith("system.posix_acl_") for n in os.listxattr(path, follow_symlinks=False))
    except OSError:
        return False

for top in sys.argv[1:]:
    os.makedirs(top, mode=0o700, exist_ok=True)
    for folder, _, files in os.walk(top):
        for path in [folder] + [os.path.join(folder, f) for f in files]:
            try:
                st = os.lstat(path)
                if not stat.S_ISLNK(st.st_mode) and st.st_mode & 0o077 and not has_acl(path):
                    os.chmod(path, stat.S_IMODE(st.st_mode) & ~0o077)
            except OSError:
                pass  # gone meanwhile, or another user's
PY
}

tolva_wait_port() {  # port, seconds
  local port=$1 deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

# tolva_wait_ready FILE PID [SECONDS]: waits for FILE to have content while
# process PID, a child of this shell, runs, at most SECONDS (120): a stand-in
# writes its ready file once it serves, which takes longer on a loaded
# machine. False when the file did not come (the process ended or the time ran
# out); TOLVA_WAIT_WHY then says which.
tolva_wait_ready() {
  local file=$1 pid=$2 seconds=${3:-120} status
  local deadline=$((SECONDS + seconds))
  TOLVA_WAIT_WHY=
  while [ $SECONDS -lt $deadline ]; do
    [ -s "$file" ] && return 0
    if ! tolva_own_child "$pid"; then
      [ -s "$file" ] && return 0
      if kill -0 "$pid" 2>/dev/null; then
        TOLVA_WAIT_WHY="pid $pid runs but is not this shell's child"
      else
        wait "$pid" 2>/dev/null
        status=$?
        if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
          TOLVA_WAIT_WHY="it was ended by signal $((status - 128))"
        else
          TOLVA_WAIT_WHY="it ended with status $status"
        fi
      fi
      return 1
    fi
    sleep 0.1
  done
  [ -s "$file" ] && return 0
  TOLVA_WAIT_WHY="no ready file after $seconds s"
  return 1
}

# tolva_own_child PID: true while PID is a child of this shell (running, or
# ended and not yet waited for). A child that was waited for has given its pid
# back to the kernel, which may have handed it to an unrelated process since:
# a pid from a list or a pid file is no proof of whose it is.
tolva_own_child() {
  local status
  [ -n "$1" ] || return 1
  # The file is taken in one read: read line by line, its lines move under
  # the reader while the process changes (its name while it execs, its
  # memory figures), and the PPid line can be missed.
  status=$(cat "/proc/$1/status" 2>/dev/null) || return 1
  # (an explicit status: a bare return in a trap's handler answers the
  # status from before the trap)
  case $'\n'"$status"$'\n' in
  *$'\nPPid:\t'"$$"$'\n'*) return 0 ;;
  esac
  return 1
}

# tolva_signal_child SIG PID...: sends SIG to each PID that is still a child
# of this shell, and to nothing else.
tolva_signal_child() {
  local sig=$1 pid
  shift
  for pid in "$@"; do
    if tolva_own_child "$pid"; then kill "-$sig" "$pid" 2>/dev/null || true; fi
  done
}

# tolva_running_child PID: true while PID is a child of this shell that has
# not ended (one that ended and was not waited for yet is a zombie).
tolva_running_child() {
  local state
  tolva_own_child "$1" && read -r _ state _ < <(grep '^State:' "/proc/$1/status" 2>/dev/null) && [ "$state" != Z ]
}

# tolva_stop_children SECONDS PID...: SIGTERM to each PID still a child of
# this shell, SIGKILL to those still running SECONDS later (said on stderr),
# then each is waited for: a child that ignores the stop holds nothing up.
tolva_stop_children() {
  local secs=$1 pid i left
  shift
  tolva_signal_child TERM "$@"
  for ((i = 0; i < secs * 10; i++)); do
    left=
    for pid in "$@"; do
      if tolva_running_child "$pid"; then
        left=$pid
        break
      fi
    done
    if [ -z "$left" ]; then break; fi
    sleep 0.1
  done
  if [ -n "$left" ]; then
    for pid in "$@"; do
      if tolva_running_child "$pid"; then
        echo "pid $pid still runs $secs s after SIGTERM: killed" >&2
        # (disowned, so that the shell does not add a job notice of its own)
        kill -KILL "$pid" 2>/dev/null || true
        disown "$pid" 2>/dev/null || true
      fi
    done
  fi
  for pid in "$@"; do
    if tolva_own_child "$pid"; then wait "$pid" 2>/dev/null || true; fi
  done
  return 0
}

# tolva_start_nats WORKDIR PORT IDDIR SSLDIR: nats-server with JetStream,
# store under WORKDIR, with authorisation: IDDIR holds the identities made by
# "tolva-token init-nats" or "init-keys" (nats-auth.conf, nats-server.id,
# nats-client.id: NKeys); a connection without one of them is refused. Over
# TLS only, with the certificate SSLDIR/server/nats.crt (and .key) that
# "tolva-token init-tls nats" signs with the CA SSLDIR/ca/ca.crt, which the
# clients check it against; client certificates are not asked for (the
# identities prove the clients).
tolva_start_nats() {
  local work=$1 port=$2 iddir=$3 ssl=$4
  [ -f "$iddir/nats-auth.conf" ] || { echo "no NATS identities in $iddir (tolva-token init-nats $iddir)" >&2; return 1; }
  [ -f "$ssl/server/nats.crt" ] && [ -f "$ssl/server/nats.key" ] ||
    { echo "no NATS server certificate in $ssl/server (tolva-token init-tls nats)" >&2; return 1; }
  mkdir -p "$work/nats"
  # Messages up to 8 MiB: plug-and-play file packets run to 2 MB and the
  # transport does not split messages (the server's default is 1 MiB).
  # (nats-server resolves an include beside its configuration file, so the
  # users are copied in.)
  (umask 077 && {
    printf 'max_payload: 8388608\n'
    printf 'tls {\n  cert_file: "%s"\n  key_file: "%s"\n  verify: false\n}\n' "$ssl/server/nats.crt" "$ssl/server/nats.key"
    cat "$iddir/nats-auth.conf"
  } >"$work/nats/nats.conf")
  nats-server -c "$work/nats/nats.conf" -a 127.0.0.1 -p "$port" -js -sd "$work/nats/store" \
    >"$work/nats/nats.log" 2>&1 &
  local pid=$! i
  echo $pid >"$work/nats/pid"
  # Ready once it says so while it runs: a port that answers could be
  # another program's (nats-server ends when it cannot bind).
  for ((i = 0; i < 200; i++)); do
    if ! tolva_running_child "$pid"; then break; fi
    if grep -q 'Server is ready' "$work/nats/nats.log" 2>/dev/null; then
      TOLVA_NATS_PORT=$port
      return 0
    fi
    sleep 0.1
  done
  echo "nats-server did not start on 127.0.0.1:$port; its log:" >&2
  cat "$work/nats/nats.log" >&2
  return 1
}

tolva_pg_bindir() {
  local d
  d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$d" ] || { echo "PostgreSQL server binaries not found" >&2; return 1; }
  echo "$d"
}

# Runs a command as the postgres user when we are root (initdb refuses root).
tolva_as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# tolva_start_postgres WORKDIR PORT [OPTIONS]: a throwaway cluster, trust
# auth on loopback. Commits are not waited for on disk (synchronous_commit
# off): a server stopped with "immediate" may lose the last ones it
# acknowledged. OPTIONS (server options, "-c name=value ...") come last and
# so override these.
tolva_start_postgres() {
  local work=$1 port=$2 bin
  bin=$(tolva_pg_bindir) || return 1
  mkdir -p "$work/pg/data" "$work/pg/sock"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres "$work/pg"; fi
  tolva_as_pg "$bin/initdb" -D "$work/pg/data" -U postgres -A trust -E UTF8 --no-sync \
    >"$work/pg/initdb.log" 2>&1 || { cat "$work/pg/initdb.log" >&2; return 1; }
  tolva_run_postgres "$work" "$port" "${3:-}"
}

# tolva_run_postgres WORKDIR PORT [OPTIONS]: starts the cluster
# tolva_start_postgres made under WORKDIR (again, after tolva_halt_postgres),
# waiting until it takes connections.
tolva_run_postgres() {
  local work=$1 port=$2 options=${3:-} bin
  bin=$(tolva_pg_bindir) || return 1
  tolva_as_pg "$bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w -t 60 start \
    -o "-p $port -k $work/pg/sock -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c max_connections=600 $options" \
    >/dev/null || { cat "$work/pg/server.log" >&2; return 1; }
  TOLVA_PG_PORT=$port
}

# tolva_halt_postgres WORKDIR MODE: stops that cluster (pg_ctl's mode: smart,
# fast or immediate), waiting until it has ended.
tolva_halt_postgres() {
  local work=$1 mode=$2 bin
  bin=$(tolva_pg_bindir) || return 1
  tolva_as_pg "$bin/pg_ctl" -D "$work/pg/data" -m "$mode" -w -t 60 stop >/dev/null
}

tolva_stop_services() {
  local work=$1 bin
  if [ -f "$work/nats/pid" ]; then
    tolva_stop_children 10 "$(cat "$work/nats/pid")"
  fi
  if [ -d "$work/pg/data" ] && bin=$(tolva_pg_bindir 2>/dev/null); then
    tolva_as_pg "$bin/pg_ctl" -D "$work/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
}

# tolva_leftovers PID DIR...: the processes started since process PID (the
# caller's shell) that still run a program under one of the DIRs, or name one
# in their command line or working folder: what a test started and did not
# end. Those still ending get 10 s to go; each one left is named on stderr
# with its command line, then killed. False when there was any.
tolva_leftovers() {
  python3 - "$@" <<'PY'
import os, signal, sys, time

def stat(pid):
    with open(f"/proc/{pid}/stat") as f:
        s = f.read()
    rest = s[s.rindex(")") + 2:].split()
    return rest[0], int(rest[1]), int(rest[19])  # state, parent, start (clock ticks since boot)

def under(path, dirs):
    return any(path == d or path.startswith(d + "/") for d in dirs)

caller = int(sys.argv[1])
dirs = [os.path.realpath(d) for d in sys.argv[2:]]
since = stat(caller)[2]
mine = set()
pid = os.getpid()
while pid > 1:  # this check and its callers
    mine.add(pid)
    try:
        pid = stat(pid)[1]
    except OSError:
        break

def left():
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in mine:
            continue
        pid = int(name)
        try:
            state, _, start = stat(pid)
            if state == "Z" or start < since:
                continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            exe = cwd = ""
            try:
                exe = os.path.realpath(f"/proc/{pid}/exe")
                cwd = os.path.realpath(f"/proc/{pid}/cwd")
            except OSError:
                pass
        except OSError:
            continue  # gone meanwhile
        if under(exe, dirs) or under(cwd, dirs) or any(d + "/" in cmd or under(t, dirs) for d in dirs for t in cmd.split()):
            found[pid] = cmd
    return found

deadline = time.monotonic() + 10
found = left()
while found and time.monotonic() < deadline:
    time.sleep(0.2)
    found = left()
if not found:
    sys.exit(0)
print(f"{len(found)} process(es) a test started still run after the tests; killed now:", file=sys.stderr)
for pid, cmd in sorted(found.items()):
    print(f"  {pid}: {cmd}", file=sys.stderr)
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass
sys.exit(1)
PY
}
