"""Two hosts that share a file area (a DRIVE: line naming one directory) never mix two uploads:
two callers, one on each host, upload the same new name at the same moment; the file is byte for
byte one caller's, the other caller is told the upload failed and his host logs it failed, and no
temporary file is left. A host stopped (SIGTERM) in the middle of an upload to a new name leaves
nothing of it. Each host has a directory, a port and a log of its own."""

import os
import shutil
import subprocess
import tempfile
import threading
import time

import harness
import xfer
from test_call_basic import wait_for_log

SELECT = "Select : "


def shared_config(shared):
    return xfer.CONFIG.replace("START:C:\\\n", "START:D:\\\n") + f"DRIVE:D,{shared}\n"


def leftovers(directory):
    """The hidden entries of a directory: an upload's temporary file is one."""
    return [n for n in os.listdir(directory) if n.startswith(".")]


def wait_until(test, what, timeout):
    deadline = time.monotonic() + timeout
    while not test():
        assert time.monotonic() < deadline, what
        time.sleep(0.05)


def test_two_hosts_upload_one_name_at_once():
    shared = tempfile.mkdtemp(prefix="pelicove-shared-")
    hosts = []
    work = xfer.Workdir()
    try:
        hosts = [harness.Host(config=shared_config(shared), device="tcp", name=f"shared{i}") for i in (1, 2)]
        callers = [xfer.dial(h, "tcp") for h in hosts]
        datas = [xfer.random_data(40000, 21), xfer.random_data(39880, 22)]
        for i, data in enumerate(datas):
            work.write(f"mine{i}.bin", data)
        # Both hosts have found the name free and wait for the file before either sends a byte.
        for caller in callers:
            xfer.begin_upload(caller, "SAME.BIN")
        results = [None, None]

        def send(i):
            results[i] = xfer.run_on_socket(callers[i], ["sx", "-b", "-k", f"mine{i}.bin"], work.path)

        threads = [threading.Thread(target=send, args=(i,)) for i in (0, 1)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        texts = []
        for caller in callers:
            texts.append(caller.expect("Press <ENTER> to Continue...", timeout=90))
            caller.line("")
            caller.expect(SELECT)
        logs = [h.read("PELICOVE.TMP").decode("latin-1") for h in hosts]
        won = [i for i in (0, 1) if "\tUpload of SAME.BIN successful\r\n" in logs[i]]
        lost = [i for i in (0, 1) if "\tUpload of SAME.BIN failed\r\n" in logs[i]]
        assert len(won) == 1 and len(lost) == 1 and won != lost, logs
        assert "\tUpload -- FAILED!! --" in texts[lost[0]], texts[lost[0]]
        with open(os.path.join(shared, "SAME.BIN"), "rb") as f:
            xfer.check_received(f.read(), datas[won[0]])
        assert sorted(os.listdir(shared)) == ["SAME.BIN"], os.listdir(shared)
        for caller in callers:
            caller.close()
    finally:
        work.close()
        for h in hosts:
            h.close()
        shutil.rmtree(shared, ignore_errors=True)


def test_stop_during_an_upload_leaves_nothing():
    host = harness.Host(config=xfer.CONFIG, device="tcp", name="ul-stop")
    work = xfer.Workdir()
    try:
        caller = xfer.dial(host, "tcp")
        work.write("big.bin", xfer.random_data(2 << 20, 23))
        xfer.begin_upload(caller, "BIG.BIN")
        caller.sock.settimeout(None)
        fd = caller.sock.fileno()
        sender = subprocess.Popen(["sx", "-b", "-k", "big.bin"], stdin=fd, stdout=fd, stderr=subprocess.DEVNULL,
                                  cwd=work.path)
        try:
            # The host stops once part of the file is on disk, in its own temporary file.
            wait_until(lambda: any(os.path.getsize(os.path.join(host.dir, n)) > 0 for n in leftovers(host.dir)),
                       "no temporary file grew", timeout=60)
            assert not host.exists("BIG.BIN")
            assert host.stop() == 0
        finally:
            sender.kill()
            sender.wait()
        assert not host.exists("BIG.BIN")
        assert leftovers(host.dir) == [], leftovers(host.dir)
        log = wait_for_log(host, timeout=10)
        assert "\tUpload of BIG.BIN failed\r\n" in log, log
        caller.close()
    finally:
        work.close()
        host.close()


if __name__ == "__main__":
    harness.run([test_two_hosts_upload_one_name_at_once, test_stop_during_an_upload_leaves_nothing])
