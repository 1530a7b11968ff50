#!/usr/bin/python3
# A read-only view of the sample disc that the test can hold back:
#   held-disc.py SOURCE MOUNT CONTROL
# serves SOURCE at MOUNT (FUSE, in the foreground until unmounted). A hold is
# asked for by writing CONTROL/hold as "ID OFFSET PATH" (PATH relative to the
# disc, with "/"). The first read of PATH that would return a byte at OFFSET
# or beyond then writes CONTROL/reached-ID and waits until CONTROL/release-ID
# exists. Only read ever waits: Wine's server opens and examines the files
# itself, and holding that would stop every program of the prefix.
import errno
import os
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class HeldDisc(Operations):
    def __init__(self, source, control):
        self.source = os.path.realpath(source)
        self.control = control
        self.done = set()
        self.mutex = threading.Lock()

    def _real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def _hold(self):
        try:
            with open(os.path.join(self.control, "hold")) as f:
                hold_id, offset, path = f.read().strip().split(" ", 2)
            return hold_id, int(offset), "/" + path.lstrip("/")
        except (OSError, ValueError):
            return None

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._real(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ("st_mode", "st_size", "st_nlink", "st_uid", "st_gid", "st_atime", "st_mtime",
                "st_ctime")
        out = {k: getattr(st, k) for k in keys}
        out["st_mode"] &= ~0o222  # read-only
        return out

    def readdir(self, path, fh):
        try:
            return [".", ".."] + os.listdir(self._real(path))
        except OSError as e:
            raise FuseOSError(e.errno)

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR | os.O_APPEND | os.O_CREAT | os.O_TRUNC):
            raise FuseOSError(errno.EROFS)
        try:
            return os.open(self._real(path), os.O_RDONLY)
        except OSError as e:
            raise FuseOSError(e.errno)

    def read(self, path, size, offset, fh):
        hold = self._hold()
        if hold and offset + size > hold[1] and path == hold[2]:
            with self.mutex:
                first = hold[0] not in self.done
                self.done.add(hold[0])
            if first:
                reached = os.path.join(self.control, "reached-" + hold[0])
                with open(reached + ".part", "w") as f:
                    f.write("%d %d\n" % (offset, size))
                os.rename(reached + ".part", reached)
                release = os.path.join(self.control, "release-" + hold[0])
                while not os.path.exists(release):
                    time.sleep(0.01)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0

    def statfs(self, path):
        st = os.statvfs(self.source)
        return {k: getattr(st, k) for k in ("f_bsize", "f_frsize", "f_blocks", "f_bfree",
                                            "f_bavail", "f_files", "f_ffree", "f_namemax")}


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: held-disc.py SOURCE MOUNT CONTROL")
    source, mount, control = sys.argv[1:]
    # direct_io: every read of the program comes here as it is made, with no
    # read-ahead that would reach the hold before the program does.
    FUSE(HeldDisc(source, control), mount, foreground=True, ro=True, direct_io=True,
         allow_other=True, nothreads=False)


if __name__ == "__main__":
    main()
