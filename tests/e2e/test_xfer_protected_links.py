"""Links on a caller's drive to the host's configuration file: a hard link and a symbolic link in
C:\\FILES are the configuration file by device and inode, so T, D and U refuse them below the
operator's level with the texts and log lines of the protected names, and nothing of the file
reaches the caller."""

import os

import harness

CONFIG = harness.BASE_CONFIG.replace("START:C:\\\n", "START:C:\\FILES\n") + "TYPE:0\n"
SELECT = "Select : "
ENTER = "Press <ENTER> to Continue..."

# (command, refusal, log line)
TYPE = ("T", "\r\n\a\tSorry! Insufficient security to display this file.\r\n", "\tType (view) of {} attempted.")
DOWNLOAD = ("D", "\r\n\a\tSorry! Insufficient security to download this file.\r\n", "\tDownload of {} attempted.")
UPLOAD = ("U", "\r\n\a\tSorry! Insufficient security to upload this file.\r\n", "\tUpload of {} attempted.")


def test_links_to_the_configuration_file_are_refused():
    host = harness.Host(config=CONFIG, name="links", files={"FILES/README.TXT": "free to read\r\n"})
    try:
        config = os.path.join(host.dir, "PELICOVE.CFG")
        os.link(config, os.path.join(host.dir, "FILES", "HARD.TXT"))
        os.symlink("../PELICOVE.CFG", os.path.join(host.dir, "FILES", "SOFT.TXT"))
        caller = host.logon("Ada Caller ada")
        seen_all = ""
        for name in ("HARD.TXT", "SOFT.TXT"):
            for letter, refusal, log_line in (TYPE, DOWNLOAD, UPLOAD):
                caller.expect(SELECT)
                caller.line(f"{letter} {name}")
                seen = caller.expect(ENTER)
                caller.send("\r")
                seen_all += seen
                assert refusal in seen, f"{letter} {name}: {seen!r}"
                log = host.read("PELICOVE.TMP").decode("latin-1")
                assert log_line.format(name) in log, f"{letter} {name}: {log!r}"
        # The same caller may type a file that is no link to the host's own.
        caller.expect(SELECT)
        caller.line("T README.TXT")
        seen = caller.expect(ENTER)
        caller.send("\r")
        assert "free to read" in seen, seen
        assert "ada" not in seen_all and "USER:" not in seen_all, seen_all
        with open(config, "rb") as f:
            assert b"USER:Ada Caller ada" in f.read(), "the configuration file changed"
        caller.close()
    finally:
        host.close()


if __name__ == "__main__":
    harness.run([test_links_to_the_configuration_file_are_refused])
