"""Uploads onto a disk that fills up, or past a file-size limit. Each upload fails with the engine's
message and "-- FAILED!! --", is logged as failed, leaves no partial file, and leaves an old file of
the name (overwrite chosen) byte-identical; sx hears that it failed; the host runs on and stops in
order. One host per case, run in parallel.

Two ways of running out of room:
- a small tmpfs as the upload drive, with room left for none of the file, for part of it, or for
  all but its last block; it needs a mount (root): where it cannot mount one those cases are
  skipped, and the test says so.
- a file-size limit for the host's process (RLIMIT_FSIZE, as "ulimit -f" sets), which needs no
  mount: the write past the limit fails (EFBIG); the host is not killed by SIGXFSZ."""

import os
import resource
import subprocess
import tempfile

import harness
import xfer

PAGE = 4096
# sx sends 128-byte blocks: 20580 bytes arrive as 161 blocks, of which all but the last fill five
# pages of the tmpfs exactly.
DATA = xfer.random_data(20580, 13)
OLD = xfer.random_data(3000, 31)
# A limit well above what the host writes to its log and its output, below the upload's size.
LIMIT = 12288

# (where the disk fills, room left in bytes (None: a file-size limit instead), overwrite an old file)
CASES = [(where, room, overwrite) for where, room in (("at the start", 0), ("in the middle", 8192),
                                                       ("at the last block", 20480),
                                                       ("past the file-size limit", None))
         for overwrite in (False, True)]


def limit_file_size():
    """In the host's process before it starts: its files may not grow past LIMIT bytes."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, LIMIT))


class SmallDisk:
    """A tmpfs of its own, filled up to a given room by a filler file."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="pelicove-full-")
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", self.path],
                              stderr=subprocess.PIPE, text=True)
        self.mounted = done.returncode == 0
        self.error = done.stderr.strip()

    def fill(self, room):
        st = os.statvfs(self.path)
        free = st.f_bavail * st.f_frsize
        with open(os.path.join(self.path, ".filler"), "wb") as f:
            f.write(b"\0" * (free - room))
        st = os.statvfs(self.path)
        assert st.f_bavail * st.f_frsize == room, f"{st.f_bavail * st.f_frsize} bytes free, not {room}"

    def close(self):
        if self.mounted:
            subprocess.run(["umount", self.path], check=False)
        os.rmdir(self.path)


class PlainDir:
    """A directory of its own on the ordinary disk (the file-size limit fills it)."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="pelicove-limit-")
        self.mounted = True
        self.error = ""

    def fill(self, room):
        pass

    def close(self):
        for name in os.listdir(self.path):
            os.remove(os.path.join(self.path, name))
        os.rmdir(self.path)


def one_case(case):
    where, room, overwrite = case
    disk = SmallDisk() if room is not None else PlainDir()
    try:
        if not disk.mounted:
            return f"cannot mount a tmpfs: {disk.error}"
        if overwrite:
            with open(os.path.join(disk.path, "UP.BIN"), "wb") as f:
                f.write(OLD)
        disk.fill(room)
        config = xfer.CONFIG + f"DRIVE:D,{disk.path}\nUPLOAD_DIR:D:\\,10\n"
        host = harness.Host(config=config, device="tcp", name="full",
                            preexec_fn=limit_file_size if room is None else None)
        work = xfer.Workdir()
        try:
            work.write("up.bin", DATA)
            caller = xfer.dial(host, "tcp")
            result, text = xfer.upload(host, caller, work, "up.bin", "UP.BIN", False,
                                       answers=("Y", "N") if overwrite else ())
            assert result.returncode != 0, "sx was told the upload went well"
            assert "\tUpload -- FAILED!! --" in text, text
            assert "Upload Complete" not in text, text
            assert "Error writing the file" in host.screen(), host.screen()[-2000:]
            names = sorted(n for n in os.listdir(disk.path) if n != ".filler")
            if overwrite:
                assert names == ["UP.BIN"], names
                with open(os.path.join(disk.path, "UP.BIN"), "rb") as f:
                    assert f.read() == OLD, "the old file changed"
            else:
                assert names == [], names
            log = host.read("PELICOVE.TMP").decode("latin-1")
            assert "\tUpload of UP.BIN failed\r\n" in log, log
            # The call goes on: the caller is back at the menu, and the host stops in order.
            assert host.proc.poll() is None, f"the host ended ({host.proc.returncode})"
            caller.goodbye()
            caller.close()
        finally:
            work.close()
            host.close()
    finally:
        disk.close()
    return None


def test_disk_fills_during_upload():
    skipped = [reason for reason in xfer.run_table(one_case, CASES, workers=6) if reason]
    if skipped:
        harness.skip_part(f"the tmpfs cases: {skipped[0]} (they need a tmpfs mount, as root)")


if __name__ == "__main__":
    harness.run([test_disk_fills_during_upload])
