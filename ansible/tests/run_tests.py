#!/usr/bin/env python3
"""Tests of the orbel.zelta collection against the module simulator on localhost.

    ansible/tests/run_tests.py BUILD_DIR [GROUP...]

GROUP (default all): bad-input, per-module, per-site, install-role.

BUILD_DIR holds zelta-update and zelta-sim (e.g. build/default). Everything the tests write
goes to BUILD_DIR/ansible-test: the built collection, a private collections path, an
ansible.cfg, inventories, simulator traces. The controller and every managed host is localhost
(connection local); nothing is fetched from the network. Every wait is bounded.
"""

import glob
import hashlib
import json
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COLLECTION_SRC = os.path.join(REPO, "ansible", "ansible_collections", "orbel", "zelta")
EXAMPLES = os.path.join(COLLECTION_SRC, "examples")
TESTS = os.path.dirname(os.path.abspath(__file__))

PLAYBOOK_TIMEOUT = 300
# The Python that runs Ansible (Debian's ansible-core lives in the system's Python).
PYTHON = "/usr/bin/python3"
failures = []


def check(condition, text):
    if condition:
        print("  ok   %s" % text)
    else:
        print("  FAIL %s" % text)
        failures.append(text)
    return condition


def skip(text):
    print("  skip %s" % text)


def project_version():
    with open(os.path.join(REPO, "CMakeLists.txt")) as f:
        match = re.search(r"project\s*\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read())
    return match.group(1)


def write_image(path, version="01.50", family="BRN"):
    """A firmware image as the inspection reads it: filler, family marker, version banner."""
    filler = (b"Zelta demo firmware image. " * 5000)[:120000]
    with open(path, "wb") as f:
        f.write(filler)
        f.write(b"DEVICE:     " + family.encode() + b"\0\0\0\0")
        f.write(version.encode() + b"\0\0\0\r\nNET+WORKS Version %s      7.4.2" + b"\0" * 8)


class Sim:
    """One zelta-sim process on a free port with its own trace file."""

    def __init__(self, exe, trace, *extra):
        self.trace = trace
        self.proc = subprocess.Popen([exe, "--port", "0", "--trace", trace] + list(extra),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.port = None
        deadline = time.monotonic() + 10
        line = b""
        while time.monotonic() < deadline and self.port is None:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                if not chunk:
                    break
                line += chunk
                match = re.search(rb"listening on 127\.0\.0\.1:(\d+)", line)
                if match:
                    self.port = int(match.group(1))
        if self.port is None:
            self.stop()
            raise RuntimeError("zelta-sim did not start: %r" % line)
        self.mark()

    def mark(self):
        """Later calls of new_trace() see only what happens from now on."""
        self.offset = os.path.getsize(self.trace) if os.path.exists(self.trace) else 0

    def new_trace(self):
        with open(self.trace, "rb") as f:
            f.seek(self.offset)
            return f.read().decode(errors="replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)
        self.proc.stdout.close()


def wrote_nothing(trace):
    """True when a trace segment holds no loader request, erase, flash or restart."""
    return not re.search(r"^\d+ (rx loader|erase|flash |restart|mac )", trace, re.M)


def flashed(trace):
    return bool(re.search(r"^\d+ erase$", trace, re.M)) and " flash offset=0x00100000" in trace


class Ansible:
    def __init__(self, work):
        self.work = work
        self.collections = os.path.join(work, "collections")
        self.env = dict(os.environ)
        for name in list(self.env):
            if name.startswith("ANSIBLE_"):
                del self.env[name]
        cfg = os.path.join(work, "ansible.cfg")
        with open(cfg, "w") as f:
            f.write("[defaults]\n"
                    "collections_path = %s\n"
                    "interpreter_python = %s\n"
                    "local_tmp = %s\n"
                    "remote_tmp = %s\n"
                    "retry_files_enabled = False\n"
                    "host_key_checking = False\n"
                    "forks = 4\n"
                    "callback_plugins = %s\n"
                    "callbacks_enabled = zelta_test_record\n"
                    "deprecation_warnings = False\n"
                    % (self.collections, PYTHON, os.path.join(work, "tmp"),
                       os.path.join(work, "remote-tmp"), os.path.join(TESTS, "callback_plugins")))
        self.env.update(ANSIBLE_CONFIG=cfg, ANSIBLE_HOME=os.path.join(work, "home"),
                        ANSIBLE_NOCOLOR="1", ANSIBLE_FORCE_COLOR="0")

    def run(self, argv, timeout=PLAYBOOK_TIMEOUT):
        return subprocess.run(argv, env=self.env, cwd=self.work, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, universal_newlines=True, timeout=timeout)

    def playbook(self, playbook, inventory, *args):
        """Runs a playbook; returns (rc, {host: {task name: [results]}}, stats, raw output)."""
        record = os.path.join(self.work, "record.json")
        if os.path.exists(record):
            os.remove(record)
        self.env["ZELTA_TEST_RECORD"] = record
        proc = self.run(["ansible-playbook", "-i", inventory, playbook] + list(args))
        try:
            with open(record) as f:
                report = json.load(f)
        except (OSError, ValueError):
            print(proc.stdout[-3000:], proc.stderr[-3000:])
            return proc.returncode, {}, {}, proc
        return proc.returncode, report["tasks"], report["stats"], proc


def write_json(path, data):
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
    return path


def task_results(tasks, host, name):
    """The results of a task by its name; a role's tasks carry the role's name in front."""
    found = []
    for task_name, results in tasks.get(host, {}).items():
        if task_name == name or task_name.endswith(" : " + name):
            found.extend(results)
    return found


def module_task(tasks, host, name):
    results = task_results(tasks, host, name)
    return results[-1] if results else {}


def first_record(task_result):
    """The first result record a zelta_update task returned, or {}."""
    records = task_result.get("results") or [{}]
    return records[0] if isinstance(records[0], dict) else {}


def test_build_and_doc(ans):
    print("collection build, install and documentation")
    version = project_version()
    out = os.path.join(ans.work, "dist")
    proc = ans.run(["ansible-galaxy", "collection", "build", COLLECTION_SRC, "--output-path", out])
    tarball = os.path.join(out, "orbel-zelta-%s.tar.gz" % version)
    if not check(proc.returncode == 0 and os.path.isfile(tarball),
                 "ansible-galaxy collection build writes orbel-zelta-%s.tar.gz" % version):
        print(proc.stdout, proc.stderr)
        return False
    proc = ans.run(["ansible-galaxy", "collection", "install", "--offline", "--force",
                    "-p", ans.collections, tarball])
    if not check(proc.returncode == 0, "the built collection installs into a private path"):
        print(proc.stdout, proc.stderr)
        return False
    proc = ans.run(["ansible-doc", "orbel.zelta.zelta_update"])
    check(proc.returncode == 0 and "firmware" in proc.stdout and "RETURN VALUES" in proc.stdout
          and "Traceback" not in proc.stderr,
          "ansible-doc orbel.zelta.zelta_update renders options, examples and return values")
    proc = ans.run(["ansible-doc", "-t", "role", "orbel.zelta.install"])
    check(proc.returncode == 0 and "zelta_install_deb" in proc.stdout,
          "ansible-doc -t role orbel.zelta.install renders the role's arguments")
    for example in ("per-module", "per-site"):
        folder = os.path.join(EXAMPLES, example)
        proc = ans.run(["ansible-playbook", "--syntax-check", "-i",
                        os.path.join(folder, "inventory.yml"), os.path.join(folder, "update.yml")])
        check(proc.returncode == 0 and "WARNING" not in proc.stderr,
              "the %s example passes ansible-playbook --syntax-check with its inventory%s"
              % (example, "" if proc.returncode == 0 else ": " + proc.stderr.strip()))
    return True


def run_module(ans, args, check_mode=False):
    """Runs the installed module file directly, as Ansible would on the managed host."""
    path = os.path.join(ans.collections, "ansible_collections", "orbel", "zelta", "plugins",
                        "modules", "zelta_update.py")
    args = dict(args, _ansible_check_mode=check_mode)
    args_file = write_json(os.path.join(ans.work, "module-args.json"),
                           {"ANSIBLE_MODULE_ARGS": args})
    proc = ans.run([PYTHON, path, args_file], timeout=120)
    try:
        return json.loads(proc.stdout), proc
    except ValueError:
        return {"unparsed": proc.stdout}, proc


def test_bad_input(ans, build, image):
    print("bad input gives a clear failure, never a traceback")
    exe = os.path.join(build, "zelta-update")
    empty = os.path.join(ans.work, "empty.bin")
    open(empty, "w").close()
    sim = Sim(os.path.join(build, "zelta-sim"), os.path.join(ans.work, "bad-input.trace"))
    base = dict(firmware=image, module_host="127.0.0.1", module_port=sim.port, executable=exe)
    # A port on which nothing listens: the simulator's port after it stopped is no good (reuse),
    # so take one that a bound socket holds without listening.
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    dead_port = holder.getsockname()[1]
    cases = [
        ("missing program", dict(base, executable="/nonexistent/zelta-update"),
         "zelta-update not found"),
        ("program not in PATH", dict(base, executable="zelta-update-nowhere"),
         "zelta-update not found"),
        ("missing image", dict(base, firmware="/nonexistent/fw.bin"), "does not exist"),
        ("unknown option", dict(base, colour="red"), "Unsupported parameters"),
        ("port out of range", dict(base, module_port=70000), "between 1 and 65535"),
        ("port in module_host", dict(base, module_host="127.0.0.1:6666"), "without a port"),
        ("one module and a list", dict(base, modules=["127.0.0.1"]), "mutually exclusive"),
        ("no module at all", dict(firmware=image, executable=exe), "one of the following"),
        ("bad modules entry", dict(firmware=image, executable=exe, modules=["a:b:c"]),
         "not HOST or HOST:PORT"),
        ("bad sha256", dict(base, sha256="12ab"), "64 hexadecimal"),
        ("jobs out of range", dict(firmware=image, executable=exe, modules=["h"], jobs=0),
         "between 1 and 256"),
        ("bad time-out", dict(base, timeouts=dict(connect=70000)), "between 0 and 60000"),
        ("bad family", dict(base, family="xyz"), "value of family must be one of"),
        ("missing inventory", dict(firmware=image, executable=exe, inventory="/nonexistent"),
         "inventory /nonexistent does not exist"),
        ("image the program refuses", dict(base, firmware=empty), "exit code 3"),
        ("module not reached", dict(base, module_port=dead_port, retries=0), "exit code 4"),
    ]
    try:
        for name, args, expected in cases:
            result, proc = run_module(ans, args)
            check(result.get("failed") is True and expected in result.get("msg", "")
                  and "Traceback" not in proc.stdout + proc.stderr,
                  "%s: fails with %r (msg: %s)" % (name, expected, result.get("msg")))
        check(wrote_nothing(sim.new_trace()), "the simulator saw nothing written")
        result, _ = run_module(ans, dict(base, timeouts=dict(connect=2000)), check_mode=True)
        check(result.get("changed") is True and "--timeouts" in result.get("cmd", [])
              and "2000,3000,3000" in result.get("cmd", [])
              and first_record(result).get("status") == "planned"
              and result.get("summary", {}).get("counts", {}).get("planned") == 1
              and sum(result.get("summary", {}).get("counts", {}).values()) == 1,
              "check mode: planned, changed, the missing time-outs filled in, a summary built")
        if "--sha256" not in program_help(build):
            skip("zelta-update --help lists no --sha256 yet: the verification cases run once it"
                 " does")
        else:
            with open(image, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            sim.mark()
            result, _ = run_module(ans, dict(base, sha256=digest), check_mode=True)
            check(result.get("failed") is not True
                  and result.get("verification", {}).get("127.0.0.1:%d" % sim.port, {}).get(
                      "status") == "checksum",
                  "a matching sha256 pin: verification checksum returned per module")
            result, _ = run_module(ans, dict(base, sha256="0" * 64))
            check(result.get("failed") is True and result.get("rc") == 3
                  and wrote_nothing(sim.new_trace()),
                  "a wrong sha256 pin: refused (exit code 3), nothing written")
    finally:
        holder.close()
        sim.stop()


def per_module_inventory(ans, name, sims, image, exe):
    """Modules 1 and 2 through a gateway (delegate_to), 3 and 4 with connection local."""
    hosts = {}
    for index, sim in enumerate(sims, 1):
        hosts["module%d" % index] = {"zelta_module_host": "127.0.0.1",
                                     "zelta_module_port": sim.port}
    inventory = {"all": {
        "children": {
            "zelta_modules": {"children": {
                "site_a": {"vars": {"zelta_gateway": "gateway-a"},
                           "hosts": {k: hosts[k] for k in ("module1", "module2")}},
                "site_b": {"vars": {"ansible_connection": "local"},
                           "hosts": {k: hosts[k] for k in ("module3", "module4")}},
            }},
            "gateways": {"hosts": {"gateway-a": {"ansible_connection": "local"}}},
        },
        "vars": {"zelta_firmware": image, "zelta_executable": exe, "zelta_retries": 0},
    }}
    return write_json(os.path.join(ans.work, name), inventory)


def test_per_module(ans, build, image):
    print("per-module playbook (serial batches, delegate_to and connection local)")
    playbook = os.path.join(EXAMPLES, "per-module", "update.yml")
    exe = os.path.join(build, "zelta-update")
    sim_exe = os.path.join(build, "zelta-sim")
    task = "Update the module's firmware"
    modules = ["module%d" % i for i in range(1, 5)]
    sims = []
    try:
        for i in range(4):
            sims.append(Sim(sim_exe, os.path.join(ans.work, "per-module-%d.trace" % (i + 1))))
        inventory = per_module_inventory(ans, "per-module.json", sims, image, exe)

        rc, tasks, stats, _ = ans.playbook(playbook, inventory, "--check")
        check(rc == 0 and all(module_task(tasks, m, task).get("changed") for m in modules),
              "check mode: every module reports changed")
        check(all(first_record(module_task(tasks, m, task)).get("status") == "planned"
                  for m in modules), "check mode: every result record is planned")
        check(all(wrote_nothing(s.new_trace()) for s in sims),
              "check mode: no loader request, erase, flash or restart in any trace")

        for s in sims:
            s.mark()
        rc, tasks, stats, _ = ans.playbook(playbook, inventory)
        records = [first_record(module_task(tasks, m, task)) for m in modules]
        check(rc == 0 and all(module_task(tasks, m, task).get("changed") for m in modules),
              "real run: every module reports changed")
        check([r.get("status") for r in records] == ["updated"] * 4
              and all(r.get("after", {}).get("app_version") == "1.50" for r in records),
              "real run: four result records updated to 1.50")
        check(all(flashed(s.new_trace()) for s in sims), "real run: every simulator was flashed")
        check(all(module_task(tasks, m, task).get("summary", {}).get("counts", {}).get("updated")
                  == 1 for m in modules), "real run: each task returns a summary")

        for s in sims:
            s.mark()
        rc, tasks, stats, _ = ans.playbook(playbook, inventory)
        check(rc == 0 and not any(module_task(tasks, m, task).get("changed") for m in modules)
              and all(stats.get(m, {}).get("changed") == 0 for m in modules),
              "second run: nothing changed")
        check(all(first_record(module_task(tasks, m, task)).get("status") == "unchanged"
                  for m in modules), "second run: every record unchanged")
        check(all(wrote_nothing(s.new_trace()) for s in sims),
              "second run: nothing written to any simulator")
    finally:
        for s in sims:
            s.stop()

    # A failing module fails its own host; the batch after it still runs (max_fail_percentage
    # 50 lets one failure in a batch of two pass).
    sims = []
    try:
        for i in range(4):
            extra = ["--host-family", "wenlo"] if i == 1 else []
            sims.append(Sim(sim_exe, os.path.join(ans.work, "per-module-fail-%d.trace" % (i + 1)),
                            *extra))
        inventory = per_module_inventory(ans, "per-module-fail.json", sims, image, exe)
        rc, tasks, stats, _ = ans.playbook(playbook, inventory, "-e", "zelta_max_fail_percentage=50")
        failed = module_task(tasks, "module2", task)
        check(rc != 0 and failed.get("failed") is True
              and first_record(failed).get("status") == "refused"
              and "exit code 3" in failed.get("msg", ""),
              "a refused module fails its host with the program's reason (%s)"
              % failed.get("msg"))
        check(stats.get("module2", {}).get("failures") == 1
              and all(stats.get(m, {}).get("failures") == 0 for m in ("module1", "module3",
                                                                        "module4")),
              "only the failing module's host failed")
        check(all(first_record(module_task(tasks, m, task)).get("status") == "updated"
                  for m in ("module1", "module3", "module4")),
              "the other modules, in its batch and the next one, were updated")
        check(wrote_nothing(sims[1].new_trace()), "nothing was written to the refused module")
    finally:
        for s in sims:
            s.stop()


def program_help(build):
    return subprocess.run([os.path.join(build, "zelta-update"), "--help"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, timeout=30).stdout


def fleet_options_missing(build):
    help_text = program_help(build)
    return [o for o in ("--inventory", "--jobs", "--canary", "--max-failures", "--state",
                        "--log-dir") if o not in help_text]


def test_per_site(ans, build, image):
    print("per-site playbook (one fleet run per gateway)")
    missing = fleet_options_missing(build)
    if missing:
        skip("zelta-update --help lists no %s yet: the fleet tests run once it does"
             % ", ".join(missing))
        return
    playbook = os.path.join(EXAMPLES, "per-site", "update.yml")
    exe = os.path.join(build, "zelta-update")
    sim_exe = os.path.join(build, "zelta-sim")
    task = "Update the site's modules in one fleet run"
    state_dir = os.path.join(ans.work, "fleet-state")
    shutil.rmtree(state_dir, ignore_errors=True)
    os.makedirs(state_dir)
    sims = []
    try:
        for i in range(5):
            extra = ["--host-family", "wenlo"] if i == 4 else []
            sims.append(Sim(sim_exe, os.path.join(ans.work, "fleet-%d.trace" % (i + 1)), *extra))
        good = sims[:4]

        def inventory(name, site_b):
            return write_json(os.path.join(ans.work, name), {"all": {
                "children": {"zelta_gateways": {"hosts": {
                    "gateway-a": {"zelta_site_modules": ["127.0.0.1:%d" % s.port
                                                         for s in good[:2]]},
                    "gateway-b": {"zelta_site_modules": ["127.0.0.1:%d" % s.port
                                                         for s in site_b]},
                }}},
                "vars": {"ansible_connection": "local", "zelta_become": False,
                         "zelta_firmware": image,
                         "zelta_executable": exe, "zelta_state_dir": state_dir,
                         "zelta_log_dir": os.path.join(ans.work, "fleet-logs")}}})

        inv = inventory("per-site.json", good[2:])
        gateways = ("gateway-a", "gateway-b")
        rc, tasks, _, _ = ans.playbook(playbook, inv, "--check")
        check(rc == 0 and all(module_task(tasks, g, task).get("changed") for g in gateways),
              "fleet check mode: both gateways report changed")
        check(all(wrote_nothing(s.new_trace()) for s in good), "fleet check mode: nothing written")

        for s in good:
            s.mark()
        rc, tasks, _, _ = ans.playbook(playbook, inv)
        statuses = sorted(r["status"] for g in gateways
                          for r in module_task(tasks, g, task).get("results", []))
        check(rc == 0 and all(module_task(tasks, g, task).get("changed") for g in gateways)
              and statuses == ["updated"] * 4, "fleet run: all four updated, both changed")
        check(all(module_task(tasks, g, task).get("summary", {}).get("counts", {}).get("updated")
                  == 2 for g in gateways), "fleet run: each gateway returns its summary")
        check(all(flashed(s.new_trace()) for s in good), "fleet run: every simulator was flashed")

        for s in good:
            s.mark()
        rc, tasks, stats, _ = ans.playbook(playbook, inv)
        check(rc == 0 and not any(module_task(tasks, g, task).get("changed") for g in gateways),
              "fleet second run: nothing changed")
        check(all(wrote_nothing(s.new_trace()) for s in good), "fleet second run: nothing written")

        # The refused module comes first: as the site's canary it fails the site's run however
        # the fleet counts a canary that its state file skips.
        rc, tasks, stats, _ = ans.playbook(playbook, inventory("per-site-fail.json",
                                                               [sims[4]] + good[2:]))
        failed = module_task(tasks, "gateway-b", task)
        check(rc != 0 and failed.get("failed") is True and failed.get("rc") == 8
              and stats.get("gateway-a", {}).get("failures") == 0,
              "a failing module fails its site's gateway only (%s)" % failed.get("msg"))
    finally:
        for s in sims:
            s.stop()


def build_standin_deb(work, version):
    """A small clearly named package that stands in for zelta-update when none is built."""
    root = os.path.join(work, "standin")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "DEBIAN"))
    doc = os.path.join(root, "usr", "share", "doc", "zelta-update-role-test-standin")
    os.makedirs(doc)
    with open(os.path.join(doc, "README"), "w") as f:
        f.write("Stand-in package of the orbel.zelta.install role's test; safe to remove.\n")
    with open(os.path.join(root, "DEBIAN", "control"), "w") as f:
        f.write("Package: zelta-update-role-test-standin\nVersion: %s\nArchitecture: all\n"
                "Maintainer: ZeltaUpdater developers <devel@localhost>\nSection: misc\n"
                "Priority: optional\nDescription: stand-in for zelta-update in the role's test\n"
                " Installs one README; nothing else.\n" % version)
    deb = os.path.join(work, "zelta-update-role-test-standin_%s_all.deb" % version)
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", root, deb], check=True,
                   stdout=subprocess.DEVNULL, timeout=60)
    return deb


def deb_field(deb, field):
    return subprocess.run(["dpkg-deb", "--field", deb, field], stdout=subprocess.PIPE,
                          universal_newlines=True, timeout=30, check=True).stdout.strip()


def installed_version(package):
    proc = subprocess.run(["dpkg-query", "--showformat=${db:Status-Status} ${Version}", "--show",
                           package], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          universal_newlines=True, timeout=30)
    return proc.stdout.split(" ")[1] if proc.stdout.startswith("installed ") else None


def test_install_role(ans):
    print("role orbel.zelta.install")
    if os.geteuid() != 0:
        skip("installing a package needs root")
        return
    if not os.path.exists("/usr/bin/apt-get"):
        skip("no apt-get on this machine")
        return
    real = sorted(glob.glob(os.path.join(REPO, "build", "*", "zelta-update_*.deb")),
                  key=os.path.getmtime)
    deb = real[-1] if real else build_standin_deb(ans.work, project_version())
    package, version = deb_field(deb, "Package"), deb_field(deb, "Version")
    print("  using %s (%s %s)" % (deb, package, version))
    before = installed_version(package)
    playbook = os.path.join(TESTS, "install.yml")
    inventory = write_json(os.path.join(ans.work, "install.json"), {"all": {"hosts": {
        "gateway": {"ansible_connection": "local", "zelta_install_deb": deb,
                    "zelta_install_cache_dir": os.path.join(ans.work, "deb-cache")}}}})
    task = "Install the package with its dependencies"

    def remove():
        subprocess.run(["dpkg", "--remove", package], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)

    try:
        if before is not None:
            remove()
        rc, _, stats, _ = ans.playbook(playbook, inventory, "--check")
        check(rc == 0 and stats.get("gateway", {}).get("changed", 0) > 0
              and installed_version(package) is None,
              "check mode reports a change and installs nothing")
        rc, tasks, stats, _ = ans.playbook(playbook, inventory)
        check(rc == 0 and module_task(tasks, "gateway", task).get("changed") is True
              and installed_version(package) == version, "first run installs %s" % version)
        rc, _, stats, _ = ans.playbook(playbook, inventory)
        check(rc == 0 and stats.get("gateway", {}).get("changed") == 0,
              "second run changes nothing")
        rc, _, stats, _ = ans.playbook(playbook, inventory, "-e", "zelta_install_deb_on_host=true")
        check(rc == 0 and stats.get("gateway", {}).get("changed") == 0,
              "a .deb on the managed host: no change either")
        rc, tasks, _, _ = ans.playbook(playbook, inventory, "-e", "zelta_install_os_family=RedHat")
        msg = module_task(tasks, "gateway", "Refuse a host that is not Debian or Ubuntu").get(
            "msg", "")
        check(rc != 0 and "Debian and Ubuntu hosts only" in msg,
              "a non-Debian host fails with a clear message")
        rc, tasks, _, _ = ans.playbook(playbook, inventory, "-e", "zelta_install_deb=relative.deb")
        msg = module_task(tasks, "gateway", "Refuse a missing or relative package path").get(
            "msg", "")
        check(rc != 0 and "absolute path" in msg, "a relative package path fails clearly")
    finally:
        if before is None:
            remove()
        elif installed_version(package) != before:
            print("  note: %s %s was installed before; %s is installed now"
                  % (package, before, installed_version(package)))


def main():
    groups = {"bad-input": test_bad_input, "per-module": test_per_module,
              "per-site": test_per_site, "install-role": test_install_role}
    chosen = sys.argv[2:] or list(groups)
    if len(sys.argv) < 2 or any(g not in groups for g in chosen):
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    for exe in ("zelta-update", "zelta-sim"):
        if not os.access(os.path.join(build, exe), os.X_OK):
            print("%s is missing in %s: build it first" % (exe, build))
            return 2
    work = os.path.join(build, "ansible-test")
    shutil.rmtree(work, ignore_errors=True)
    for sub in ("tmp", "remote-tmp", "home", "collections"):
        os.makedirs(os.path.join(work, sub))
    ans = Ansible(work)
    image = os.path.join(work, "ZeltaBRN_V01_50.bin")
    write_image(image)

    started = time.monotonic()
    if test_build_and_doc(ans):
        for name in chosen:
            if name == "install-role":
                groups[name](ans)
            else:
                groups[name](ans, build, image)
    print("%d failure(s), %.0f s" % (len(failures), time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
