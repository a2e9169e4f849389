#!/usr/bin/python3
# A read-only FUSE file system over SOURCE, mounted at MOUNT, whose files cannot be read from byte
# FAIL_AT on: a read that reaches it gives what lies before it, the next one fails with EIO, as a
# failing disk does. For tests/tool/read_errors.sh (root only; needs Debian's python3-fusepy).
# Usage: failing_fs.py SOURCE MOUNT FAIL_AT   (runs in the foreground until unmounted)
import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class FailingReads(Operations):
    def __init__(self, source, fail_at):
        self.source = source
        self.fail_at = fail_at

    def getattr(self, path, fh=None):
        status = os.lstat(self.source + path)
        keys = ("st_mode", "st_size", "st_uid", "st_gid", "st_nlink", "st_mtime", "st_atime",
                "st_ctime")
        return {key: getattr(status, key) for key in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.source + path)

    def open(self, path, flags):
        return os.open(self.source + path, os.O_RDONLY)

    def read(self, path, size, offset, fh):
        if offset >= self.fail_at:
            raise FuseOSError(errno.EIO)
        return os.pread(fh, min(size, self.fail_at - offset), offset)

    def release(self, path, fh):
        os.close(fh)


if __name__ == "__main__":
    source, mount, fail_at = sys.argv[1], sys.argv[2], int(sys.argv[3])
    # direct_io: every read of the tool reaches read() above, at its own offset and size.
    FUSE(FailingReads(source, fail_at), mount, foreground=True, direct_io=True, ro=True)
