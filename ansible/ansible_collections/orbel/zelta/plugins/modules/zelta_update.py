#!/usr/bin/python
# -*- coding: utf-8 -*-
# Runs zelta-update --json on the managed host and maps its JSON Lines to an Ansible result.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: zelta_update
short_description: Update the firmware of Zelta network modules with zelta-update
version_added: "3.0.2"
description:
  - Runs C(zelta-update --json) on the managed host (a workstation or gateway on the modules'
    network) and returns its result records.
  - One module is given with C(module_host) (and C(module_port)); several with C(modules) and/or
    C(inventory), which run as one fleet invocation of C(zelta-update) (C(jobs), C(canary),
    C(max_failures), C(state_file)).
  - A module that already runs the image's version is left alone, so the task is idempotent.
  - In check mode C(zelta-update --check) reads every module and the image, writes nothing, and
    the task reports C(changed) when at least one module would be updated.
  - C(changed) is true when at least one module ended C(updated) (or C(updated-mac-uncorrected)).
    Modules that were C(unchanged) or C(skipped) by the state file are no change.
  - The task fails when C(zelta-update) ends with an exit code other than 0 or 6. Exit code 6
    (updated, but a lost MAC address stayed uncorrected) is a warning.
author:
  - ZeltaUpdater developers
options:
  firmware:
    description:
      - Path of the firmware image on the managed host, or of a directory of images (with several
        modules, each module gets the newest image in it built for its own family).
    type: path
    required: true
  module_host:
    description:
      - Address of the one module to update. Mutually exclusive with C(modules) and C(inventory).
    type: str
  module_port:
    description:
      - TCP port of the module given by C(module_host). The program's default (6666) when not set.
    type: int
  modules:
    description:
      - The modules to update in one fleet run, each C(HOST) or C(HOST:PORT).
    type: list
    elements: str
  inventory:
    description:
      - A module inventory file on the managed host (one module a line, C(HOST[:PORT] [LABEL]),
        C(#) comments), for a fleet run. May be combined with C(modules).
    type: path
  jobs:
    description:
      - How many modules are updated at a time in a fleet run (1 to 256; the program's default is
        8).
    type: int
  canary:
    description:
      - The first N modules run alone first; nothing else starts unless all of them succeed.
    type: int
  max_failures:
    description:
      - Once more than this many modules have failed, no new module starts; the rest are
        reported C(skipped).
    type: int
  state_file:
    description:
      - A state file on the managed host; a rerun skips modules recorded as C(updated) or
        C(unchanged) for the same image.
    type: path
  reset_state:
    description:
      - Start afresh when C(state_file) was written for another image.
    type: bool
    default: false
  log_dir:
    description:
      - Directory for the update logs, one per module, kept when a module fails. A fleet run
        defaults to C(zelta-logs/) in the task's working directory; a single module's log goes
        to C(ZeltaUpdaterLog-HOST-PORT.txt) in the working directory unless this is set.
    type: path
  force:
    description:
      - Flash even when a module already runs the image's version (the task is then no longer
        idempotent).
    type: bool
    default: false
  allow_older:
    description:
      - Flash an image older than the module's application (refused otherwise).
    type: bool
    default: false
  allow_family_mismatch:
    description:
      - Go on although the image is built for another device family.
    type: bool
    default: false
  retries:
    description:
      - After a retryable failure, start again up to this many times (0 to 100; the program's
        default is 2).
    type: int
  family:
    description:
      - Confirms the device family when it cannot be read (a module found in its update loader).
    type: str
    choices: [brn, wenlo, fnd]
  timeouts:
    description:
      - Connect, read and send time-outs in milliseconds, each 0 to 60000. Those not given keep
        the program's defaults (5000, 3000, 3000).
    type: dict
    suboptions:
      connect:
        description: Connect time-out in ms.
        type: int
      read:
        description: Read time-out in ms.
        type: int
      send:
        description: Send time-out in ms.
        type: int
  restart_wait:
    description:
      - Seconds to wait for a module after a restart (0 to 3600).
    type: float
  mac_table:
    description:
      - The serial/MAC table (C(sn_mac.txt)) on the managed host.
    type: path
  sha256:
    description:
      - The image's expected SHA-256 (64 hex digits); the image is refused when it differs.
    type: str
  sums:
    description:
      - A checksum file in C(sha256sum) format on the managed host that lists the image.
    type: path
  trusted_keys:
    description:
      - Public keys (or files holding them) trusted to sign checksum files.
    type: list
    elements: str
  require_verified:
    description:
      - Refuse an image that is not verified by a signed checksum file.
    type: bool
    default: false
  executable:
    description:
      - Path or name of the C(zelta-update) program on the managed host. A name is looked up in
        C(PATH) and then in C(/usr/bin) and C(/usr/local/bin).
    type: path
    default: zelta-update
notes:
  - Runs on the managed host; the modules must be reachable from there over TCP.
  - Supports check mode.
  - The tool's own C(--lang) is not set; its texts follow the task's locale.
requirements:
  - C(zelta-update) on the managed host (the C(zelta-update) Debian package, see the role
    C(orbel.zelta.install)).
"""

EXAMPLES = r"""
- name: Update one module from the site's gateway
  orbel.zelta.zelta_update:
    firmware: /srv/zelta/ZeltaBRN_V01_50.bin
    module_host: 10.20.0.11
    module_port: 6666

- name: Update all modules of a site in one fleet run, one canary first
  orbel.zelta.zelta_update:
    firmware: /srv/zelta/images/
    inventory: /srv/zelta/site-modules.txt
    jobs: 16
    canary: 1
    max_failures: 2
    state_file: /var/lib/zelta/site.state.json
    log_dir: /var/log/zelta
  register: site_update

- name: Only accept images listed in a signed checksum file
  orbel.zelta.zelta_update:
    firmware: /srv/zelta/ZeltaBRN_V01_50.bin
    modules: [10.20.0.11, "10.20.0.12:6666"]
    sums: /srv/zelta/SHA256SUMS
    trusted_keys: [/etc/zelta/keys/release.pub]
    require_verified: true
"""

RETURN = r"""
results:
  description:
    - Every C(result) record of the run, one per module, as C(zelta-update --json) wrote it
      (C(device), C(status), C(exit_code), C(update_result), C(message), C(hint), C(before),
      C(after), C(device_info), C(image), C(loader_images), C(attempts), C(duration_s), C(log)).
  returned: when zelta-update ran
  type: list
  elements: dict
  sample:
    - device: "10.20.0.11:6666"
      status: updated
      exit_code: 0
      message: Update operation successfully finished.
      hint: null
      before: {app_version: "1.40", loader_version: "2.03", mac: "02:00:5A:10:20:30"}
      after: {app_version: "1.50", loader_version: "2.03", mac: "02:00:5A:10:20:30"}
summary:
  description:
    - The run's C(summary) record (C(counts) per status, C(failed) with each failed or skipped
      module's C(device), C(label), C(status) and C(reason), C(exit_code), C(duration_s)). A
      single-module run writes none; the module then builds one of the same shape from the
      result record.
  returned: when zelta-update ran
  type: dict
  sample:
    counts: {updated: 3, unchanged: 1, planned: 0, updated-mac-uncorrected: 0, refused: 0,
             unreachable: 0, failed: 0, interrupted: 0, skipped: 0}
    failed: []
    exit_code: 0
    duration_s: 41.7
verification:
  description:
    - The image verification of each module (C(status), C(method), C(key_id)), by device, when
      the program reports one.
  returned: when zelta-update reports verification
  type: dict
  sample: {"10.20.0.11:6666": {status: checksum, method: sums, key_id: null}}
rc:
  description: The exit code of zelta-update.
  returned: when zelta-update ran
  type: int
  sample: 0
cmd:
  description: The command line that ran.
  returned: when zelta-update ran
  type: list
  elements: str
stderr:
  description: The human-readable text zelta-update wrote (its progress, failures and hints).
  returned: when zelta-update ran
  type: str
"""

import json
import os
import re

from ansible.module_utils.basic import AnsibleModule

# Exit codes of zelta-update that are not a failure: 0 done, 6 updated with a MAC warning.
OK_EXIT_CODES = (0, 6)
EXIT_CODE_TEXTS = {
    2: "bad command line",
    3: "refused, nothing written",
    4: "module not reached or not understood, nothing written",
    5: "failed after writing began (the module may wait in its update loader; run again)",
    6: "updated, but a lost MAC address stayed uncorrected",
    8: "at least one module failed, was refused or was not reached",
    130: "interrupted",
}
CHANGED_STATUSES = ("updated", "updated-mac-uncorrected")
OK_STATUSES = ("updated", "unchanged", "planned", "updated-mac-uncorrected")
ALL_STATUSES = ("updated", "unchanged", "planned", "updated-mac-uncorrected", "refused",
                "unreachable", "failed", "interrupted", "skipped")
HOST_PORT = re.compile(r"^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+)(?::([0-9]{1,5}))?$")
SHA256_HEX = re.compile(r"^[0-9A-Fa-f]{64}$")


def find_executable(module, name):
    """The program's path, or None."""
    if os.sep in name:
        return name if os.path.isfile(name) and os.access(name, os.X_OK) else None
    return module.get_bin_path(name, opt_dirs=["/usr/bin", "/usr/local/bin"])


def check_range(errors, params, name, low, high):
    value = params.get(name)
    if value is not None and not low <= value <= high:
        errors.append("%s must be between %d and %d, not %d" % (name, low, high, value))


def check_readable_file(errors, path, what):
    if not os.path.exists(path):
        errors.append("%s %s does not exist" % (what, path))
    elif not os.path.isfile(path):
        errors.append("%s %s is not a file" % (what, path))
    elif not os.access(path, os.R_OK):
        errors.append("%s %s cannot be read" % (what, path))


def validate(params):
    """Checks the options; returns a list of error texts (empty when all is well)."""
    errors = []
    firmware = params["firmware"]
    if not os.path.exists(firmware):
        errors.append("firmware image %s does not exist" % firmware)
    elif os.path.isdir(firmware):
        if not os.access(firmware, os.R_OK | os.X_OK):
            errors.append("firmware directory %s cannot be read" % firmware)
    else:
        check_readable_file(errors, firmware, "firmware image")
    if params["module_host"] is not None:
        match = HOST_PORT.match(params["module_host"])
        if not match or match.group(2) is not None:
            errors.append("module_host must be a host name or address without a port, not %r"
                          % params["module_host"])
    elif params["module_port"] is not None:
        errors.append("module_port needs module_host")
    check_range(errors, params, "module_port", 1, 65535)
    for entry in params["modules"] or []:
        match = HOST_PORT.match(entry)
        if not match or (match.group(2) is not None and not 1 <= int(match.group(2)) <= 65535):
            errors.append("modules entry %r is not HOST or HOST:PORT (port 1 to 65535)" % entry)
    if params["modules"] is not None and not params["modules"] and not params["inventory"]:
        errors.append("modules is empty")
    if params["inventory"] is not None:
        check_readable_file(errors, params["inventory"], "inventory")
    if params["sums"] is not None:
        check_readable_file(errors, params["sums"], "checksum file")
    if params["mac_table"] is not None:
        check_readable_file(errors, params["mac_table"], "MAC table")
    check_range(errors, params, "jobs", 1, 256)
    check_range(errors, params, "canary", 0, 1000000)
    check_range(errors, params, "max_failures", 0, 1000000)
    check_range(errors, params, "retries", 0, 100)
    if params["restart_wait"] is not None and not 0 <= params["restart_wait"] <= 3600:
        errors.append("restart_wait must be between 0 and 3600 seconds")
    for key, value in (params["timeouts"] or {}).items():
        if value is not None and not 0 <= value <= 60000:
            errors.append("timeouts.%s must be between 0 and 60000 ms, not %d" % (key, value))
    if params["sha256"] is not None and not SHA256_HEX.match(params["sha256"]):
        errors.append("sha256 must be 64 hexadecimal digits")
    for key in params["trusted_keys"] or []:
        if not key.strip():
            errors.append("trusted_keys holds an empty entry")
    if params["reset_state"] and not params["state_file"]:
        errors.append("reset_state needs state_file")
    return errors


def build_command(executable, params, check_mode):
    cmd = [executable, "--json"]
    if check_mode:
        cmd.append("--check")
    for flag in ("force", "allow_older", "allow_family_mismatch", "reset_state",
                 "require_verified"):
        if params[flag]:
            cmd.append("--" + flag.replace("_", "-"))
    valued = (("jobs", "--jobs"), ("canary", "--canary"), ("max_failures", "--max-failures"),
              ("state_file", "--state"), ("retries", "--retries"),
              ("family", "--family"), ("restart_wait", "--restart-wait"),
              ("mac_table", "--mac-table"), ("sha256", "--sha256"), ("sums", "--sums"),
              ("inventory", "--inventory"))
    for name, option in valued:
        if params[name] is not None:
            cmd.extend([option, str(params[name])])
    if params["timeouts"]:
        given = params["timeouts"]
        defaults = {"connect": 5000, "read": 3000, "send": 3000}
        values = [given.get(k) if given.get(k) is not None else defaults[k]
                  for k in ("connect", "read", "send")]
        cmd.extend(["--timeouts", ",".join(str(v) for v in values)])
    for key in params["trusted_keys"] or []:
        cmd.extend(["--trusted-key", key])
    if params["log_dir"] is not None:
        if params["module_host"] is not None:
            # One module: its log by the name the program would give it, in log_dir.
            port = params["module_port"] if params["module_port"] is not None else 6666
            name = "ZeltaUpdaterLog-%s-%d.txt" % (params["module_host"].strip("[]"), port)
            cmd.extend(["--log", os.path.join(params["log_dir"], name)])
        else:
            cmd.extend(["--log-dir", params["log_dir"]])
    # Options end here: a module name starting with "-" must not be read as one.
    cmd.append("--")
    cmd.append(params["firmware"])
    if params["module_host"] is not None:
        host = params["module_host"]
        if params["module_port"] is not None:
            host = "%s:%d" % (host, params["module_port"])
        cmd.append(host)
    cmd.extend(params["modules"] or [])
    return cmd


def parse_events(stdout):
    """The result records, the summary (or None) and the lines that were not JSON objects."""
    results, summary, stray = [], None, []
    for line in stdout.splitlines():
        line = line.strip()
        if not line:
            continue
        try:
            event = json.loads(line)
        except ValueError:
            stray.append(line)
            continue
        if not isinstance(event, dict):
            stray.append(line)
        elif event.get("event") == "result":
            results.append(event)
        elif event.get("event") == "summary":
            summary = event
    return results, summary, stray


def is_failure(record):
    """A module that failed, was refused or not reached, or was skipped for any reason but the
    state file (a canary that failed, the failure budget)."""
    status = record.get("status")
    if status == "skipped":
        return record.get("reason") != "state"
    return status not in OK_STATUSES


def make_summary(results, rc):
    """A summary of the same shape as the fleet's, for a run that wrote none."""
    counts = dict((status, 0) for status in ALL_STATUSES)
    for record in results:
        status = record.get("status") or "unknown"
        counts[status] = counts.get(status, 0) + 1
    failed = [{"device": r.get("device"), "label": r.get("label"), "status": r.get("status"),
               "reason": r.get("reason")} for r in results if is_failure(r)]
    duration = max([r.get("duration_s") or 0 for r in results] or [0])
    return {"counts": counts, "failed": failed, "exit_code": rc, "duration_s": duration}


def failure_text(rc, results, stderr):
    """One line that says what went wrong, from the failed records or else the program's text."""
    parts = []
    for record in results:
        if not is_failure(record):
            continue
        text = "%s: %s" % (record.get("device"), record.get("status"))
        if record.get("status") == "skipped" and record.get("reason"):
            text += " (%s)" % record["reason"]
        if record.get("message"):
            text += " (%s)" % record["message"]
        if record.get("hint"):
            text += " - %s" % record["hint"]
        parts.append(text)
    if not parts:
        lines = [l.strip() for l in stderr.splitlines() if l.strip()]
        if lines:
            parts.append(" ".join(lines[-3:]))
    head = "zelta-update ended with exit code %d" % rc
    if rc in EXIT_CODE_TEXTS:
        head += " (%s)" % EXIT_CODE_TEXTS[rc]
    return head + (": " + "; ".join(parts) if parts else "")


def main():
    module = AnsibleModule(
        argument_spec=dict(
            firmware=dict(type="path", required=True),
            module_host=dict(type="str"),
            module_port=dict(type="int"),
            modules=dict(type="list", elements="str"),
            inventory=dict(type="path"),
            jobs=dict(type="int"),
            canary=dict(type="int"),
            max_failures=dict(type="int"),
            state_file=dict(type="path"),
            reset_state=dict(type="bool", default=False),
            log_dir=dict(type="path"),
            force=dict(type="bool", default=False),
            allow_older=dict(type="bool", default=False),
            allow_family_mismatch=dict(type="bool", default=False),
            retries=dict(type="int"),
            family=dict(type="str", choices=["brn", "wenlo", "fnd"]),
            timeouts=dict(type="dict", options=dict(
                connect=dict(type="int"), read=dict(type="int"), send=dict(type="int"))),
            restart_wait=dict(type="float"),
            mac_table=dict(type="path"),
            sha256=dict(type="str"),
            sums=dict(type="path"),
            trusted_keys=dict(type="list", elements="str", no_log=False),
            require_verified=dict(type="bool", default=False),
            executable=dict(type="path", default="zelta-update"),
        ),
        mutually_exclusive=[("module_host", "modules"), ("module_host", "inventory")],
        required_one_of=[("module_host", "modules", "inventory")],
        supports_check_mode=True,
    )
    params = module.params

    executable = find_executable(module, params["executable"])
    if executable is None:
        module.fail_json(msg="zelta-update not found: %s is not an executable program on this "
                             "host (install the zelta-update package, e.g. with the role "
                             "orbel.zelta.install, or set executable)" % params["executable"])
    errors = validate(params)
    if errors:
        module.fail_json(msg="; ".join(errors))

    if params["log_dir"] is not None and not module.check_mode and not os.path.isdir(params["log_dir"]):
        try:
            os.makedirs(params["log_dir"])
        except OSError as error:
            module.fail_json(msg="log_dir %s cannot be made: %s" % (params["log_dir"], error))
    cmd = build_command(executable, params, module.check_mode)
    rc, stdout, stderr = module.run_command(cmd)
    results, summary, stray = parse_events(stdout)
    if summary is None:
        summary = make_summary(results, rc)
    else:
        summary = dict((k, v) for k, v in summary.items() if k not in ("schema", "event"))

    verification = dict((r.get("device"), r["verification"]) for r in results
                        if r.get("verification") is not None)
    if module.check_mode:
        changed = any(r.get("status") == "planned" for r in results)
    else:
        changed = any(r.get("status") in CHANGED_STATUSES for r in results)

    outcome = dict(changed=changed, rc=rc, cmd=cmd, results=results, summary=summary,
                   stderr=stderr)
    if verification:
        outcome["verification"] = verification

    if rc not in OK_EXIT_CODES:
        module.fail_json(msg=failure_text(rc, results, stderr), **outcome)
    if not results:
        module.fail_json(msg="zelta-update wrote no result record%s"
                             % (": " + stray[-1] if stray else ""), **outcome)
    for record in results:
        if record.get("status") == "updated-mac-uncorrected":
            module.warn("%s: updated, but a lost MAC address stayed uncorrected (%s)"
                        % (record.get("device"), record.get("hint") or record.get("message")))
    counts = summary.get("counts") or {}
    outcome["msg"] = ", ".join("%d %s" % (n, s) for s, n in sorted(counts.items()) if n) or "done"
    module.exit_json(**outcome)


if __name__ == "__main__":
    main()
