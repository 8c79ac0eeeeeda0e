"""The report that driver.exe prints, or writes to its --result file: one "key value"
line a field ("exit-code N", "elapsed-ms T", "pid P", "killed 1", ...), the exit code
read on the Windows side."""
import os

# What the driver reports for a program that its --timeout-ms ended.
TIMED_OUT = 0xDEAD


def driver_fields(text):
    """The report's fields as a dict of strings."""
    return dict(line.split(" ", 1) for line in text.splitlines() if " " in line)


def driver_exit_code(text):
    """The exit code in the report, or -1 when it names none."""
    return int(driver_fields(text).get("exit-code", "-1"))


def ended_by_itself(text):
    """Whether the report shows a program that ended on its own, not one that the
    driver's time-out ended."""
    code = driver_fields(text).get("exit-code", "")
    return code.isdigit() and int(code) != TIMED_OUT


def read_driver_result(path):
    """The report that the driver wrote to its --result file `path`; "" when it wrote none."""
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return f.read()
