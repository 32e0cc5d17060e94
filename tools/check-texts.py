#!/usr/bin/env python3
"""Checks that every string-table entry shows Portuguese in a Portuguese session.

The loader takes an entry's first part as Portuguese, so an entry whose first part reads
in English shows English to a Portuguese user. (An empty first part is left to the
window: it keeps its designed caption in Portuguese.) A part reads in English
when it holds a word only English uses; the technical words both languages use (tag,
macro, slot, firmware, ...) and names in capitals are left out. Entries made only of
names, numbers, units or symbols need no Portuguese of their own.

usage: check-texts.py <source root>   (exit 1 and one line per entry when any is found)
"""
import pathlib
import re
import sys

# Words that only English uses in these tables. Words Portuguese shares in its
# technical vocabulary are not here (see KEPT).
ENGLISH = set("""
the of to is are not with from and or in on at by into this that these those there which when while
without only all none empty missing wrong too many much already must cannot could should would will can
please does has have had been be was were it its your you yes
invalid error errors fail failed failure open opened save saved close closed new delete deleted edit view help
select selected name names type value values screen screens field fields list lists text texts window print
exit apply cancel password passwords current default update copy cut paste project projects program programs
settings options tools about load loaded send sent read write find replace insert remove show hide enter
key keys date number size line lines items connect disconnect connected disconnected communication device
devices controller channel port command commands found cell element operand processing directory files file
look force manager administrator operator level access user users time change changed format range position
column row group groups alarm alarms integer constant constants address table memory
start stop run running waiting wait done ready busy unknown successfully success check checking create created
folder folders next previous back yes ok add remove rename up down left right top bottom width height
mode modes source destination target contact contacts message messages description comment comments bit number
""".split())

# Technical words Portuguese PLC texts use as they are.
KEPT = set("""
tag tags macro macros slot slots firmware loader hardware software encoder buffer reset set timer clipboard
display backlight login logout status online offline modem driver socket byte bytes bit bits script
supervisor total global decimal hexadecimal hexa flash data ok id web site e-mail email link loop pixel pixels
enter local real help setup
""".split())

# Names both languages show as they are: the panel's command names, "[000]: No command"
# included, as the panel's command table names them.
NAMES = {str(i) for i in range(41000, 41035)}

PORTUGUESE_LETTERS = re.compile("[ãõçáéíóúâêôàÃÕÇÁÉÍÓÚÂÊÔÀ]")
KIND = re.compile(r"^[A-Z]{2}[A-Z0-9]:")
WORD = re.compile(r"[^\W\d_]+")


def words(text):
    plain = text.replace("&", "")
    # printf and Qt placeholders (%s, %02d, %1) are no words
    plain = re.sub(r"%(\d+|[-+ #0]*\d*(\.\d+)?[a-zA-Z])", " ", plain)
    plain = plain.replace("\\n", " ").replace("\\t", " ")
    return [w.lower() for w in WORD.findall(plain) if len(w) == 1 or w != w.upper()]


def reads_english(text):
    if PORTUGUESE_LETTERS.search(text):
        return False
    return any(w in ENGLISH and w not in KEPT for w in words(text))


def problems(path):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line or line.startswith("#") or "\t" not in line:
            continue
        ident, text = line.split("\t", 1)
        body = text[4:] if KIND.match(text) else text
        parts = body.split("||")
        portuguese = parts[0]
        if ident in NAMES:
            continue
        if reads_english(portuguese):
            yield number, ident, "Portuguese part reads in English", text


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    found = 0
    for path in sorted(root.glob("*/texts/*.txt")) + sorted(root.glob("*/*/texts/*.txt")):
        if "build" in path.relative_to(root).parts[0]:
            continue
        for number, ident, why, text in problems(path):
            found += 1
            print(f"{path.relative_to(root)}:{number}: {ident}: {why}: {text}")
    if found:
        print(f"check-texts: {found} entries show English in a Portuguese session")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
