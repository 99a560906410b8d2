#!/usr/bin/env python3
"""Prints the closing line of a CI run from ctest's JUnit record of one run:

    ci: N passed, M failed, K skipped

followed by the name of every skipped and failed test. Exits 1 when a test
failed, when the record is missing or unreadable, or when it holds no test at
all, so that a run that tested nothing never reads as a pass."""

import sys
import xml.etree.ElementTree as ET


def main(path: str) -> int:
    try:
        cases = ET.parse(path).getroot().iter("testcase")
    except (OSError, ET.ParseError) as e:
        print(f"ci: no test results ({e})")
        return 1
    passed, failed, skipped = [], [], []
    for case in cases:
        name = case.get("name", "?")
        status = case.get("status")
        if case.find("failure") is not None or case.find("error") is not None or status == "fail":
            failed.append(name)
        elif case.find("skipped") is not None or status in ("notrun", "disabled"):
            skipped.append(name)
        elif status == "run":
            passed.append(name)
        else:
            failed.append(f"{name} (status {status!r})")
    print(f"ci: {len(passed)} passed, {len(failed)} failed, {len(skipped)} skipped")
    for name in skipped:
        print(f"  skipped: {name}")
    for name in failed:
        print(f"  failed: {name}")
    if not passed and not failed:
        print("  no test ran: a run that tests nothing does not pass")
    return 0 if passed and not failed else 1


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: ci-summary.py CTEST_JUNIT_XML", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
