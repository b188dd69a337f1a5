# Guards the free space of the root file system: below
# DISK_ROOT_MIN_FREE_MB (default 512) the oldest log archives below the log
# root are deleted, when they lie on the root file system, and a [CLEAR]
# record of level 1 is appended to DiskClear_.cfg.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import handle_oss  # noqa: E402


def main():
    minimum = int(handle_oss.setting('DISK_ROOT_MIN_FREE_MB', '512'))
    top = handle_oss.log_root()
    if os.stat(top).st_dev != os.stat('/').st_dev:
        top = '/nonexistent'  # nothing of ours to delete on the root file system
    handle_oss.clear('/', top, 1, minimum)
    return 0


if __name__ == '__main__':
    sys.exit(main())
