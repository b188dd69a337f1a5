# Writes the virtual memory, resident memory and CPU time of the running
# tolva processes (from /proc) to a report file:
#   <pid> <name> VmSize=<kB> VmRSS=<kB> cpu=<seconds>
# The report goes to $_APP_LOG_DIR/balebin/CheckProcVm.report; processes are
# those whose command line holds $BALEBIN_PROC_MATCH (default "tolva").
import os
import sys


def status_kb(pid, key):
    with open('/proc/%s/status' % pid) as f:
        for line in f:
            if line.startswith(key + ':'):
                return int(line.split()[1])
    return 0


def main():
    match = os.environ.get('BALEBIN_PROC_MATCH', 'tolva')
    logdir = os.environ.get('_APP_LOG_DIR') or os.path.join(os.environ.get('APP_ROOT', '.'), 'var', 'log')
    outdir = os.path.join(logdir, 'balebin')
    os.makedirs(outdir, exist_ok=True)
    tick = os.sysconf('SC_CLK_TCK')
    rows = []
    for pid in sorted((p for p in os.listdir('/proc') if p.isdigit()), key=int):
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                cmd = f.read().replace(b'\0', b' ').decode('utf-8', 'replace').strip()
            if not cmd or match not in cmd or int(pid) == os.getpid():
                continue
            with open('/proc/%s/stat' % pid) as f:
                stat = f.read()
            name = stat[stat.index('(') + 1:stat.rindex(')')]
            fields = stat[stat.rindex(')') + 2:].split()
            cpu = (int(fields[11]) + int(fields[12])) / tick
            rows.append('%s %s VmSize=%d VmRSS=%d cpu=%.2f' %
                        (pid, name, status_kb(pid, 'VmSize'), status_kb(pid, 'VmRSS'), cpu))
        except (OSError, ValueError, IndexError):
            continue  # the process ended meanwhile
    tmp = os.path.join(outdir, 'CheckProcVm.report.tmp')
    with open(tmp, 'w') as f:
        f.write('\n'.join(rows) + ('\n' if rows else ''))
    os.replace(tmp, os.path.join(outdir, 'CheckProcVm.report'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
