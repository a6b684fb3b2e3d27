"""scripts/check_floors against small source trees: the floors of the project's own README, and a
src/ of a few files whose includes point down, sideways, up and into a folder on no floor."""

import pathlib
import shutil
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(__file__).resolve().parent.parent.parent
CHECK = SOURCE / "scripts" / "check_floors"


def run(files):
    with tempfile.TemporaryDirectory() as root:
        shutil.copy(SOURCE / "README.md", root)
        for name, text in files.items():
            path = pathlib.Path(root, "src", name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, str(CHECK), "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout


DOWN = {
    "main.cpp": '#include "host/host.h"\n',
    "host/host.cpp": '#include "host/host.h"\n#include "chat/operator_chat.h"\n#include <cstdio>\n',
    "chat/operator_chat.cpp": '#include "editor/line_editor.h"\n#include "modem/session_io.h"\n',
    "modem/session_io.cpp": '#include "config/session_state.h"\n#include "platform/video/conio.h"\n',
    "platform/uart/attach.cpp": '#include "platform/line/line.h"\n#include "platform/io/io_bus.h"\n',
}


def main():
    code, out = run(DOWN)
    assert code == 0, out

    cases = [
        # (file, its text, what the report must say)
        ("modem/timers.cpp", '#include "modem/timers.h"\n\n#include "chat/operator_chat.h"\n',
         "src/modem/timers.cpp:3: includes chat/operator_chat.h, but chat/ is above modem/"),
        ("mail/mail_read.cpp", '  #  include "transfer/xmodem.h"  // sideways\n',
         "src/mail/mail_read.cpp:1: includes transfer/xmodem.h, but transfer/ is on the same floor as mail/"),
        ("platform/line/attach.cpp", '#include "platform/uart/uart8250.h"\n',
         "src/platform/line/attach.cpp:1: includes platform/uart/uart8250.h, but platform/uart/ is above "
         "platform/line/"),
        ("config/settings.cpp", '#include "records/session.h"\n',
         "src/config/settings.cpp:1: includes records/session.h, whose folder records/ is on no floor"),
        ("records/session.h", '#include "config/text.h"\n',
         "src/records/: a folder on no floor"),
    ]
    for name, text, said in cases:
        code, out = run({**DOWN, name: text})
        assert code == 1, (name, out)
        assert said in out, (name, out)
        assert out.count("\n") == 2, (name, out)  # the one problem and the summary
    print("ok")


if __name__ == "__main__":
    main()
