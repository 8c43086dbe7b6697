"""Polling for a condition with a deadline, the e2e tests' only way to wait."""

import time


def wait_until(cond, timeout, interval=0.01, what="condition"):
    """Poll cond() until it returns a true value (returned) or raise TimeoutError."""
    deadline = time.monotonic() + timeout
    while True:
        v = cond()
        if v:
            return v
        if time.monotonic() >= deadline:
            raise TimeoutError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)
