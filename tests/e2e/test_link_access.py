"""Links inside a drive are judged by what they lead to: a link to a directory above the caller's
level, or out of the drive, is refused exactly as an unknown or forbidden path is, for C, T and D
alike; a link inside the area the caller may use works like the directory itself. One host per
case, all at once."""

import os

import cases
import harness

SELECT = "Select : "
ENTER = "Press <ENTER> to Continue..."
REFUSED = "\tInsufficient security or path not found"
CHANGED = "\t\tDirectory change successful"

CONFIG = harness.BASE_CONFIG.replace("START:C:\\\n", "START:C:\\FILES\n") + """\
TYPE:0
CHDIR:0
DOWNLOAD:0
ACCESS:C:\\FILES\\SECRET,8
"""

FILES = {
    "FILES/SECRET/PLAN.TXT": "level eight plans\r\n",
    "FILES/PUBLIC/NEWS.TXT": "news for everyone\r\n",
}

# (name, names to log on with, command, text that must be seen, text that must not be seen)
CASES = [
    ("link to a higher-level dir", "Bob Caller bob", "C SECLINK", REFUSED, CHANGED),
    ("the same spelled in full", "Bob Caller bob", "C c:\\files\\seclink", REFUSED, CHANGED),
    ("the dir it leads to", "Bob Caller bob", "C SECRET", REFUSED, CHANGED),
    ("link for a caller of its level", "Sam Sysop secret", "C SECLINK", CHANGED, REFUSED),
    ("link out of the drive", "Sam Sysop secret", "C OUTLINK", REFUSED, CHANGED),
    ("link inside the allowed area", "Bob Caller bob", "C PUBLINK", CHANGED, REFUSED),
    ("type a file link", "Bob Caller bob", "T PLANLINK.TXT", "ERROR!! PLANLINK.TXT not found!!", "level eight"),
    ("download a file link", "Bob Caller bob", "D PLANLINK.TXT", "\t\tFile not found!", "Select a File Transfer"),
    ("type a file link out of the drive", "Sam Sysop secret", "T AWAY.TXT", "ERROR!! AWAY.TXT not found!!",
     "off the drive"),
    ("type a file link inside the area", "Bob Caller bob", "T NEWSLINK.TXT", "news for everyone", "ERROR!!"),
    ("type a file link for its level", "Sam Sysop secret", "T PLANLINK.TXT", "level eight plans", "ERROR!!"),
]


def make_links(host, outside):
    files = os.path.join(host.dir, "FILES")
    os.symlink("SECRET", os.path.join(files, "SECLINK"))
    os.symlink("PUBLIC", os.path.join(files, "PUBLINK"))
    os.symlink("SECRET/PLAN.TXT", os.path.join(files, "PLANLINK.TXT"))
    os.symlink("PUBLIC/NEWS.TXT", os.path.join(files, "NEWSLINK.TXT"))
    os.symlink(outside, os.path.join(files, "OUTLINK"))
    os.symlink(os.path.join(outside, "AWAY.TXT"), os.path.join(files, "AWAY.TXT"))


def run_case(name, names, command, wanted, unwanted):
    with cases.running_host(config=CONFIG, files=FILES, name="links") as host:
        outside = os.path.join(host.dir, "..", os.path.basename(host.dir) + "-outside")
        os.makedirs(outside)
        try:
            with open(os.path.join(outside, "AWAY.TXT"), "w") as f:
                f.write("off the drive\r\n")
            make_links(host, os.path.abspath(outside))
            caller = host.logon(names)
            caller.expect(SELECT)
            caller.line(command)
            seen = caller.expect(ENTER)
            caller.send("\r")
            caller.expect(SELECT)
            assert wanted in seen, f"{name}: {seen!r}"
            assert unwanted not in seen, f"{name}: {seen!r}"
            if wanted == CHANGED:
                caller.line("L")
                listing = caller.expect(ENTER)
                caller.send("\r")
                # The caller stands in the link under its own name and sees what it leads to.
                assert "Directory for C:\\FILES\\" + command.split()[1] in listing, listing
                assert ("PLAN.TXT" if "SEC" in command else "NEWS.TXT") in listing, listing
            caller.close()
        finally:
            for entry in os.listdir(outside):
                os.remove(os.path.join(outside, entry))
            os.rmdir(outside)


def test_links_table():
    cases.run_in_parallel(CASES, run_case)


if __name__ == "__main__":
    harness.run([test_links_table])
