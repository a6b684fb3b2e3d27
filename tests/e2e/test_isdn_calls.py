"""ISDN: Y on the virtual modem: a caller shows as RI, the host answers by raising DTR, and the call runs
at the BAUD: speed. The remote shell (S) keeps the call: setting the line again after it leaves DTR up,
and without LOCK the speed is the BAUD: speed, not 0. After the call DTR drops, and the next caller is
answered."""

import cases
import harness
from test_call_basic import wait_for_log

BATCH = 'echo "SHELL-RAN $1 $2"\n'


def isdn_calls(baud_line):
    config = harness.BASE_CONFIG.replace("BAUD:38400", baud_line) + "ISDN:Y\nSHELL:5\n"
    with cases.running_host(config=config, files={"QXREMOTE.BAT": BATCH}, name="isdn") as host:
        for round in range(2):
            caller = host.logon("Ada Caller ada")
            caller.expect("Select : ")
            caller.line("S")
            seen = caller.expect("Select : ", timeout=30)
            assert "SHELL-RAN 1 38400" in seen, seen
            assert "Baud rate error" not in seen, seen
            caller.goodbye(timeout=20)
            log = wait_for_log(host)
            assert log.count("ADA CALLER on at 38400 on ") == round + 1, log
            assert log.count("\tOff normally on ") == round + 1, log
        assert host.stop() == 0


def test_isdn_remote_shell_keeps_the_call():
    cases.run_in_parallel([("BAUD:38400",), ("BAUD:38400 LOCK",)], isdn_calls)


if __name__ == "__main__":
    harness.run([test_isdn_remote_shell_keeps_the_call])
