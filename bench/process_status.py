"""What the kernel says of a benchmark's child process, for the scripts."""


def status_kb(pid, field):
    """A kB field of /proc/PID/status ("VmHWM", "VmRSS"); 0 when missing."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0
