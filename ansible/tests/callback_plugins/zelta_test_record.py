# Records every task result of a playbook run as JSON, for the collection's tests:
# {"tasks": {host: {task name: [result, ...]}}, "stats": {host: {ok, changed, failures, ...}}}
# written to the file named by ZELTA_TEST_RECORD when the run ends.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
name: zelta_test_record
type: aggregate
short_description: records task results as JSON for the orbel.zelta tests
description:
  - Writes every task's result per host and the run's statistics to the file named by the
    environment variable ZELTA_TEST_RECORD.
"""

import json
import os

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "zelta_test_record"
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.tasks = {}

    def _record(self, result, **extra):
        outcome = dict(result._result)
        outcome.update(extra)
        host = result._host.get_name()
        self.tasks.setdefault(host, {}).setdefault(result._task.get_name(), []).append(outcome)

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_skipped(self, result):
        self._record(result, skipped=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, unreachable=True)

    def v2_playbook_on_stats(self, stats):
        summary = dict((host, stats.summarize(host)) for host in sorted(stats.processed))
        path = os.environ.get("ZELTA_TEST_RECORD")
        if path:
            with open(path, "w") as f:
                json.dump({"tasks": self.tasks, "stats": summary}, f, default=str)
