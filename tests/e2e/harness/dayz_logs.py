"""DayZ's log files (.RPT) as the game writes them under Proton, for tests
that have the program read them back.

The log folder is AppData/Local/DayZ inside DayZ's Proton prefix, in the
Steam library that holds DayZ. Each start of the game writes one log named
after the moment it started; its head repeats the command line, with the
server address after "-connect=" (as the launch writes it:
ip:gamePort:queryPort), and the game's errors follow one per line, each
stamped with the time of day, e.g. "Error thrown: 0x0001000B (Wrong password)".
"""

import datetime
import os

PREFIX_USER = ("steamapps", "compatdata", "221100", "pfx", "drive_c", "users", "steamuser")
RULE = "=" * 69


def dayz_log_folder(library):
    """The log folder of the DayZ in `library` (a Steam library folder)."""
    return os.path.join(library, *PREFIX_USER, "AppData", "Local", "DayZ")


def rpt_text(connect=None, mods=(), lines=(), started=None, exe=None):
    """A log's text: the head of a start with `-connect=<connect>` (left out
    when None) and `-mod=` the `mods`, then `lines` stamped with the time."""
    started = started or datetime.datetime.now()
    exe = exe or r"Z:\home\steamuser\.local\share\Steam\steamapps\common\DayZ\DayZ_x64.exe"
    args = [f'"{exe}"']
    if mods:
        args.append('"-mod=' + ";".join(mods) + '"')
    if connect is not None:
        args.append(f"-connect={connect}")
    args += ["-nopause", "-name=Survivor"]
    head = [
        RULE,
        f"== {exe}",
        "== " + " ".join(args),
        RULE,
        "Exe timestamp: 2026/11/20 09:12:44",
        "Current time:  " + started.strftime("%Y/%m/%d %H:%M:%S"),
        "",
        "Type: Public",
        "Build: Stable",
        "Version: 1.26.159040",
        "",
    ]
    stamp = started.strftime("%H:%M:%S.") + f"{started.microsecond // 1000:03d}"
    body = [f"{stamp} {line}" for line in lines]
    return "\r\n".join(head + body) + "\r\n"


def write_rpt(folder, connect=None, mods=(), lines=(), started=None):
    """Writes one log into `folder` (made when missing), named as DayZ names
    them; answers its path."""
    started = started or datetime.datetime.now()
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, started.strftime("DayZ_x64_%Y-%m-%d_%H-%M-%S") + ".RPT")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(rpt_text(connect, mods, lines, started))
    return path
