"""The Debian package: CPack makes it from this build; dpkg installs it into a fresh root (dpkg
--root, the maintainer scripts run against that root), where it holds the program, both manual
pages, the example host directory and the systemd unit and has made the host's user and directory;
its control data names every library the program needs, its unit passes systemd-analyze verify, and
the installed program finds the installed example's configuration in order. Reinstalling, removing
and purging work too.

The maintainer scripts run as this test's user (root, on a build machine): commands that could touch
the real system are replaced by stand-ins that refuse any path outside the fresh root. Where a part
cannot run here (not root: no install, no systemd-analyze verify --root; no systemd-analyze with
--root), the rest runs and the test ends as skipped, naming what did not run."""

import glob
import os
import re
import shutil
import stat
import subprocess
import tempfile

import harness

BUILD = os.environ.get("PELICOVE_BUILD", "build")
UNIT = "usr/lib/systemd/system/pelicove@.service"
SOCKET = "usr/lib/systemd/system/pelicove@.socket"


def run(args, **kwargs):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240, **kwargs)
    return done.returncode, done.stdout.decode("latin-1")


def build_package(work):
    status, output = run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", work])
    assert status == 0, output
    debs = glob.glob(os.path.join(work, "pelicove_*.deb"))
    assert len(debs) == 1, f"{debs}: {output}"
    return debs[0]


def check_control(deb, work, program):
    status, fields = run(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture", "Depends"])
    assert status == 0, fields
    assert "Package: pelicove\n" in fields, fields
    depends = re.search(r"^Depends: (.*)$", fields, re.M).group(1)
    packages = {d.strip().split()[0] for d in depends.split(",")}
    for package in needed_packages(program) | {"passwd"}:
        assert package in packages, f"{package} missing from Depends: {depends}"
    assert any(p.startswith("libtelnet") for p in packages) and "libncursesw6" in packages, depends
    assert "libsystemd0" in packages, depends
    # The serial line is driven through termios: no serial-port library is linked or depended on.
    assert not any(p.startswith("libserialport") for p in packages), depends
    control = os.path.join(work, "control")
    status, output = run(["dpkg-deb", "-e", deb, control])
    assert status == 0, output
    for script in ("postinst", "prerm", "postrm"):
        path = os.path.join(control, script)
        assert os.stat(path).st_mode & stat.S_IXUSR, f"{script} is not executable"
        status, output = run(["sh", "-n", path])
        assert status == 0, f"{script}: {output}"


def needed_packages(program):
    """The packages that hold the shared libraries the program names (NEEDED), found on this system."""
    status, dynamic = run(["objdump", "-p", program])
    assert status == 0, dynamic
    needed = set(re.findall(r"^\s*NEEDED\s+(\S+)$", dynamic, re.M))
    status, resolved = run(["ldd", program])
    paths = dict(re.findall(r"^\s*(\S+) => (\S+)", resolved, re.M))
    packages = set()
    for library in needed:
        assert library in paths, f"{library} not found: {resolved}"
        owners = None
        for path in (paths[library], os.path.realpath(paths[library])):
            for candidate in (path, path.replace("/usr/lib/", "/lib/", 1), path.replace("/lib/", "/usr/lib/", 1)):
                status, found = run(["dpkg", "-S", candidate])
                if status == 0:
                    owners = found.split(":")[0]
                    break
            if owners:
                break
        assert owners, f"no package holds {paths[library]}"
        packages.add(owners)
    return packages


# Stand-ins for the commands the maintainer scripts may run: each refuses (and notes) a path outside
# the fresh root, and notes that it ran, before handing over to the real command.
GUARD = """#!/bin/sh
echo "$0 $*" >> "$GUARD_LOG"
name=$(basename "$0")
case "$name" in
  getent|systemctl|userdel|groupadd|groupdel|usermod)
    echo "REFUSED $name $*" >> "$GUARD_LOG"; exit 1;;
  useradd)
    if [ "$1" != --prefix ] || [ "$2" != "$DPKG_ROOT" ]; then echo "REFUSED $name $*" >> "$GUARD_LOG"; exit 1; fi;;
  *)
    for arg in "$@"; do
      case "$arg" in
        -*|"$DPKG_ROOT"/*) ;;
        /*) echo "REFUSED $name $*" >> "$GUARD_LOG"; exit 1;;
      esac
    done;;
esac
exec "$(cat "$GUARD_DIR/$name.real")" "$@"
"""
GUARDED = ["getent", "systemctl", "useradd", "userdel", "groupadd", "groupdel", "usermod", "chown",
           "chmod", "mkdir", "rm", "rmdir", "adduser"]


def guarded_env(work, root):
    guard_dir = os.path.join(work, "guard")
    os.makedirs(guard_dir)
    for name in GUARDED:
        real = shutil.which(name) or "/bin/false"
        with open(os.path.join(guard_dir, name + ".real"), "w") as f:
            f.write(real)
        path = os.path.join(guard_dir, name)
        with open(path, "w") as f:
            f.write(GUARD)
        os.chmod(path, 0o755)
    log = os.path.join(work, "guard.log")
    open(log, "w").close()
    env = {**os.environ, "PATH": guard_dir + ":" + os.environ["PATH"], "GUARD_DIR": guard_dir,
           "GUARD_LOG": log}
    return env, log


def fresh_root(root):
    """A root with the dpkg database and the account files a Debian system starts with."""
    for d in ("etc", "var/lib/dpkg/info", "var/lib/dpkg/updates"):
        os.makedirs(os.path.join(root, d))
    files = {"var/lib/dpkg/status": "", "var/lib/dpkg/available": "",
             "etc/passwd": "root:x:0:0:root:/root:/bin/bash\n",
             "etc/group": "root:x:0:\ndialout:x:20:\n",
             "etc/shadow": "root:*:19000:0:99999:7:::\n", "etc/gshadow": "root:*::\ndialout:*::\n"}
    for path, text in files.items():
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def dpkg(root, env, log, *args):
    status, output = run(["dpkg", f"--root={root}", "--force-script-chrootless", "--force-depends",
                          "--force-not-root", *args], env=env)
    with open(log) as f:
        guard = f.read()
    assert "REFUSED" not in guard, f"a maintainer script reached outside the root: {guard}"
    assert status == 0, output
    return guard


def install(deb, work, root):
    fresh_root(root)
    env, log = guarded_env(work, root)
    guard = dpkg(root, env, log, "-i", deb)
    assert "useradd --prefix" in guard, f"no user was made: {guard!r}"
    with open(os.path.join(root, "etc/passwd")) as f:
        user = [line.split(":") for line in f if line.startswith("pelicove:")]
    assert len(user) == 1, "no user pelicove"
    assert user[0][5] == "/var/lib/pelicove" and user[0][6].strip() == "/usr/sbin/nologin", user
    host_dirs = os.stat(os.path.join(root, "var/lib/pelicove"))
    assert (host_dirs.st_uid, host_dirs.st_gid) == (int(user[0][2]), int(user[0][3]))
    assert stat.S_IMODE(host_dirs.st_mode) == 0o750
    # Again over itself: the user is not made twice.
    open(log, "w").close()
    guard = dpkg(root, env, log, "-i", deb)
    assert "useradd" not in guard, guard
    return env, log


def remove(root, env, log):
    dpkg(root, env, log, "-r", "pelicove")
    assert not os.path.exists(os.path.join(root, "usr/bin/pelicove"))
    dpkg(root, env, log, "-P", "pelicove")
    status, output = run(["dpkg", f"--root={root}", "-s", "pelicove"])
    assert status != 0, output


def check_files(root):
    program = os.path.join(root, "usr/bin/pelicove")
    assert os.access(program, os.X_OK), "no usr/bin/pelicove"
    for path in ("usr/share/man/man8/pelicove.8.gz", "usr/share/man/man5/pelicove.cfg.5.gz",
                 "usr/share/pelicove/examples/PELICOVE.CFG", "usr/share/pelicove/examples/ZDOWN.BAT", UNIT, SOCKET,
                 "usr/share/doc/pelicove/README.md", "usr/share/doc/pelicove/docs/configuration.md"):
        assert os.path.isfile(os.path.join(root, path)), f"{path} missing"
    assert os.path.isdir(os.path.join(root, "usr/share/pelicove/examples/FILES"))
    with open(os.path.join(root, UNIT)) as f:
        unit = f.read()
    # The unit runs the program where the package put it, as its own user, from the instance's
    # directory, with the configuration checked first.
    assert "\nExecStart=/usr/bin/pelicove\n" in unit, unit
    assert "\nExecStartPre=/usr/bin/pelicove --check\n" in unit, unit
    for setting in ("User=pelicove", "SupplementaryGroups=dialout", "WorkingDirectory=/var/lib/pelicove/%i",
                    "ReadWritePaths=-/var/lib/pelicove/%i", "ProtectSystem=strict", "NoNewPrivileges=yes",
                    "Restart=on-failure", "StandardOutput=journal", "Type=notify", "WatchdogSec=1min"):
        assert f"\n{setting}\n" in unit, f"{setting} missing"
    with open(os.path.join(root, SOCKET)) as f:
        socket_unit = f.read()
    # Port 23 on both families, handed to the host whole (it accepts its callers itself).
    for setting in ("ListenStream=23", "BindIPv6Only=both", "Accept=no"):
        assert f"\n{setting}\n" in socket_unit, f"{setting} missing from the socket unit"
    status, output = run(["man", "-l", "-P", "cat", os.path.join(root, "usr/share/man/man5/pelicove.cfg.5.gz")],
                         env={**os.environ, "MANWIDTH": "80"})
    assert status == 0 and "PELICOVE.CFG(5)" in output, output[:300]


def verify_unit(root):
    """systemd-analyze verify on an instance of the unit, with the unpacked root as the system's
    root so that the program it names is the packaged one."""
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        harness.skip_part("systemd-analyze verify (systemd-analyze is not installed)")
        return
    unit_dir = os.path.join(root, os.path.dirname(UNIT))
    instance = os.path.join(unit_dir, "pelicove@modem1.service")
    shutil.copy(os.path.join(root, UNIT), instance)
    socket_instance = os.path.join(unit_dir, "pelicove@modem1.socket")
    shutil.copy(os.path.join(root, SOCKET), socket_instance)
    # The documented alternative to the socket: a drop-in that lets the host bind port 23 itself.
    drop_in = os.path.join(unit_dir, "pelicove@modem1.service.d")
    os.makedirs(drop_in, exist_ok=True)
    with open(os.path.join(drop_in, "port23.conf"), "w") as f:
        f.write("[Service]\nAmbientCapabilities=CAP_NET_BIND_SERVICE\nCapabilityBoundingSet=CAP_NET_BIND_SERVICE\n")
    # The targets every service is ordered with, from this system.
    for target in glob.glob("/usr/lib/systemd/system/*.target") + glob.glob("/lib/systemd/system/*.target"):
        if not os.path.exists(os.path.join(unit_dir, os.path.basename(target))):
            shutil.copy(target, unit_dir)
    status, output = run([analyze, "verify", f"--root={root}", "--man=no", instance, socket_instance])
    if status != 0 and "--root" in output and "unrecognized" in output:
        harness.skip_part(f"systemd-analyze verify (no --root here): {output.strip()}")
        return
    if status != 0 and os.geteuid() != 0 and output.strip() == "Failed to setup working directory: Permission denied":
        harness.skip_part(f"systemd-analyze verify --root (it cannot set up its root as an ordinary user: "
                          f"{output.strip()})")
        return
    assert status == 0, output
    # Complaints about the unit itself; the root lacks the rest of a system (other units, users).
    problems = [line for line in output.splitlines() if "pelicove@" in line]
    assert not problems, output


def check_installed_example(root):
    """The installed example carries no usable password: the installed program's --check refuses
    it, naming every account still to set, both where it is installed and in a copy; once the
    operator has set the passwords (as the service steps say), the copy is in order."""
    host_dir = tempfile.mkdtemp(prefix="pelicove-pkg-host-")
    program = os.path.join(root, "usr/bin/pelicove")
    try:
        shutil.copytree(os.path.join(root, "usr/share/pelicove/examples"), host_dir, dirs_exist_ok=True)
        config_path = os.path.join(host_dir, "PELICOVE.CFG")
        with open(config_path) as f:
            config = f.read()
        accounts = [" ".join(line[len("USER:"):].split()[:2]) for line in config.splitlines() if line.startswith("USER:")]
        assert accounts and all(f"{a} CHANGEME " in config for a in accounts), config
        assert "secret" not in config and " ada " not in config and " bob " not in config, config
        for directory in (host_dir, os.path.join(root, "usr/share/pelicove/examples")):
            status, output = run([program, "--check", directory])
            assert status == 1 and "configuration OK" not in output, output
            for number, account in enumerate(accounts, start=1):
                assert f"Set a password for user account #{number} ({account}): it is still CHANGEME" in output, output
        with open(config_path, "w") as f:
            f.write(config.replace(" CHANGEME ", " Qw7vLz2 "))
        status, output = run([program, "--check", host_dir])
        assert status == 0 and output.strip().splitlines()[-1] == "configuration OK", output
    finally:
        shutil.rmtree(host_dir, ignore_errors=True)


def test_package():
    work = tempfile.mkdtemp(prefix="pelicove-pkg-")
    try:
        deb = build_package(work)
        root = os.path.join(work, "root")
        as_root = os.geteuid() == 0
        if as_root:
            env, log = install(deb, work, root)
        else:
            harness.skip_part("dpkg --root install, reinstall, removal and the maintainer scripts (they make a user: "
                              "run as root)")
            status, output = run(["dpkg-deb", "-x", deb, root])
            assert status == 0, output
        check_control(deb, work, os.path.join(root, "usr/bin/pelicove"))
        check_files(root)
        verify_unit(root)
        check_installed_example(root)
        if as_root:
            remove(root, env, log)
    finally:
        if os.environ.get("PELICOVE_KEEP") is None:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    harness.run([test_package])
