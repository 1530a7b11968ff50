#!/usr/bin/python3
# A writable folder whose writes the test can hold half-way:
#   held-folder.py STORE MOUNT CONTROL
# serves STORE at MOUNT (FUSE, in the foreground until unmounted), passing
# every call through. A hold is asked for by writing CONTROL/hold as
# "ID COUNT OFFSET NAME": the COUNT-th file of that name (the last part of
# its path) opened for writing is held at its first write that reaches
# OFFSET. The bytes before OFFSET are written, then CONTROL/reached-ID is
# made and the write waits until CONTROL/release-ID exists: a program killed
# there has left exactly a file cut at OFFSET, as a power loss would.
import errno
import os
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class HeldFolder(Operations):
    def __init__(self, store, control):
        self.store = os.path.realpath(store)
        self.control = control
        self.mutex = threading.Lock()
        self.opened = {}     # hold id -> files of its name opened for writing so far
        self.watched = {}    # fh -> hold id, for the one file a hold is on
        self.done = set()

    def _real(self, path):
        return os.path.join(self.store, path.lstrip("/"))

    def _hold(self):
        try:
            with open(os.path.join(self.control, "hold")) as f:
                hold_id, count, offset, name = f.read().strip().split(" ", 3)
            return hold_id, int(count), int(offset), name
        except (OSError, ValueError):
            return None

    def _opened_for_writing(self, path, fh):
        hold = self._hold()
        if not hold or os.path.basename(path) != hold[3]:
            return
        with self.mutex:
            n = self.opened.get(hold[0], 0) + 1
            self.opened[hold[0]] = n
            if n == hold[1]:
                self.watched[fh] = hold[0]

    def _call(self, fn, *args):
        try:
            return fn(*args)
        except OSError as e:
            raise FuseOSError(e.errno)

    def getattr(self, path, fh=None):
        st = self._call(os.lstat, self._real(path))
        keys = ("st_mode", "st_size", "st_nlink", "st_uid", "st_gid", "st_atime", "st_mtime",
                "st_ctime")
        return {k: getattr(st, k) for k in keys}

    def readdir(self, path, fh):
        return [".", ".."] + self._call(os.listdir, self._real(path))

    def access(self, path, mode):
        if not os.access(self._real(path), mode):
            raise FuseOSError(errno.EACCES)

    def chmod(self, path, mode):
        return self._call(os.chmod, self._real(path), mode)

    def chown(self, path, uid, gid):
        return self._call(os.chown, self._real(path), uid, gid)

    def mkdir(self, path, mode):
        return self._call(os.mkdir, self._real(path), mode)

    def rmdir(self, path):
        return self._call(os.rmdir, self._real(path))

    def unlink(self, path):
        return self._call(os.unlink, self._real(path))

    def rename(self, old, new):
        return self._call(os.rename, self._real(old), self._real(new))

    def truncate(self, path, length, fh=None):
        return self._call(os.truncate, self._real(path), length)

    def utimens(self, path, times=None):
        return self._call(os.utime, self._real(path), times)

    def statfs(self, path):
        st = os.statvfs(self.store)
        return {k: getattr(st, k) for k in ("f_bsize", "f_frsize", "f_blocks", "f_bfree",
                                            "f_bavail", "f_files", "f_ffree", "f_namemax")}

    def open(self, path, flags):
        fh = self._call(os.open, self._real(path), flags)
        if flags & (os.O_WRONLY | os.O_RDWR):
            self._opened_for_writing(path, fh)
        return fh

    def create(self, path, mode, fi=None):
        fh = self._call(os.open, self._real(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
        self._opened_for_writing(path, fh)
        return fh

    def read(self, path, size, offset, fh):
        return self._call(os.pread, fh, size, offset)

    def write(self, path, data, offset, fh):
        hold = self._hold()
        hold_id = self.watched.get(fh)
        if hold and hold_id == hold[0] and hold_id not in self.done and \
                offset + len(data) > hold[2]:
            self.done.add(hold_id)
            before = max(0, hold[2] - offset)
            self._call(os.pwrite, fh, data[:before], offset)
            os.fsync(fh)
            reached = os.path.join(self.control, "reached-" + hold_id)
            with open(reached + ".part", "w") as f:
                f.write("%d %d\n" % (offset, len(data)))
            os.rename(reached + ".part", reached)
            release = os.path.join(self.control, "release-" + hold_id)
            while not os.path.exists(release):
                time.sleep(0.01)
            # A program killed meanwhile has had its file cut here.
            return len(data)
        return self._call(os.pwrite, fh, data, offset)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        return self._call(os.fsync, fh)

    def release(self, path, fh):
        with self.mutex:
            self.watched.pop(fh, None)
        os.close(fh)
        return 0


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: held-folder.py STORE MOUNT CONTROL")
    store, mount, control = sys.argv[1:]
    # direct_io: each write of the program comes here as it is made.
    FUSE(HeldFolder(store, control), mount, foreground=True, direct_io=True, allow_other=True,
         nothreads=False)


if __name__ == "__main__":
    main()
