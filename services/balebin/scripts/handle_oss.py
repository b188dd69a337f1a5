# Guards the free space of the log file system. Below the threshold
# DISK_CLEAR_MIN_FREE_MB (etc/oss_cfg/balebin/AlarmSetting.cfg, default 1024)
# the oldest log archives (*.tar.gz below the log root) are deleted until the
# threshold is reached, and a [CLEAR] record with the free space before and
# after is appended to common/balebin/conf/DiskClear_.cfg. With the argument
# 1 the remaining archives are also moved to DISK_TRANSFER_DIR (default
# <root>/var/transfer) when the space is still short, with a [TRANSFER]
# record in DiskTransfer_.cfg.
import os
import shutil
import sys
import time


def root():
    return os.environ.get('APP_ROOT', os.path.join('..', '..', '..', '..'))


def setting(key, default):
    path = os.path.join(root(), 'etc', 'oss_cfg', 'balebin', 'AlarmSetting.cfg')
    try:
        with open(path) as f:
            for line in f:
                k, sep, v = line.partition('=')
                if sep and k.strip() == key:
                    return v.strip().strip('"')
    except OSError:
        pass
    return default


def free_mb(path):
    st = os.statvfs(path)
    return st.f_bavail * st.f_frsize // (1024 * 1024)


def log_root():
    logdir = os.environ.get('_APP_LOG_DIR') or os.path.join(root(), 'var', 'log')
    return os.path.dirname(os.path.abspath(logdir.rstrip('/')))


def archives(top):
    found = []
    for d, _, files in os.walk(top):
        for n in files:
            if n.endswith('.tar.gz'):
                p = os.path.join(d, n)
                try:
                    found.append((os.stat(p).st_mtime, p))
                except OSError:
                    pass
    return [p for _, p in sorted(found)]


def append_record(name, text):
    path = os.path.join(root(), 'common', 'balebin', 'conf', name)
    with open(path, 'a') as f:
        f.write(text)


def now():
    return time.strftime('%Y-%m-%d %H:%M:%S', time.localtime())


def clear(measured, top, level, minimum):
    before = free_mb(measured)
    if before >= minimum:
        return before, None
    for p in archives(top):
        if free_mb(measured) >= minimum:
            break
        try:
            os.unlink(p)
        except OSError:
            pass
    after = free_mb(measured)
    append_record('DiskClear_.cfg', '[CLEAR]\ntime=%s\nlevel=%d\nclear_partition=%s\npre_free_space=%d\n'
                  'post_free_space=%d\n[/CLEAR]\n' % (now(), level, measured, before, after))
    return before, after


def main(argv):
    transfer = len(argv) > 1 and argv[1] == '1'
    minimum = int(setting('DISK_CLEAR_MIN_FREE_MB', '1024'))
    top = log_root()
    clear(top, top, 0, minimum)
    if transfer and free_mb(top) < minimum:
        dst = setting('DISK_TRANSFER_DIR', os.path.join(root(), 'var', 'transfer'))
        os.makedirs(dst, exist_ok=True)
        before = free_mb(top)
        for p in archives(top):
            try:
                shutil.move(p, os.path.join(dst, os.path.basename(p)))
            except OSError:
                pass
        append_record('DiskTransfer_.cfg', '[TRANSFER]\ntime=%s\ntransfer_partition=%s\npre_free_space=%d\n'
                      'post_free_space=%d\ndst_path=%s\n[/TRANSFER]\n' % (now(), top, before, free_mb(top), dst))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
