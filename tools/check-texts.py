#!/usr/bin/env python3
"""Checks that every string-table entry shows the session's language.

An entry's text is "KIND:pt||en||es"; the loader shows the first part to a Portuguese
session and the second to an English one, falling back to the first when the second is
empty.

--portuguese (the default): an entry whose first part reads in English shows English to
a Portuguese user. (An empty first part is left to the window: it keeps its designed
caption in Portuguese.) A part reads in English when it holds a word only English uses;
the technical words both languages use (tag, macro, slot, firmware, ...) and names in
capitals are left out.

--english: an entry whose first part holds Portuguese words needs an English part, or
it shows Portuguese to an English user; the English part holds the same placeholders
(%1, %s, %02d, ...) as the Portuguese one, printf's in the same order, since the caller
fills both with the same arguments; and it carries no kind prefix of its own, which the
user would see as text.

Entries made only of names, numbers, units or symbols need no text of their own.

usage: check-texts.py [--portuguese | --english] <source root>
       (exit 1 and one line per entry when any is found)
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

# Names and words an entry may show in both languages as they are: the technical words
# above, the maker's and programs' names and the words units and number bases share.
SHARED = KEPT | set("""
velm rizadiruro korvel ombrel cravit nvram ram bauds leds data flash global decimal hexadecimal hexa dec
id macro macros const
""".split())

PORTUGUESE_LETTERS = re.compile("[ãõçáéíóúâêôàÃÕÇÁÉÍÓÚÂÊÔÀ]")
KIND = re.compile(r"^[A-Z]{2}[A-Z0-9]:")
WORD = re.compile(r"[^\W\d_]+")


def words(text):
    plain = text.replace("&", "")
    # printf and Qt placeholders (%s, %02d, %1) are no words
    plain = re.sub(r"%(\d+|[-+ #0]*\d*(\.\d+)?[a-zA-Z])", " ", plain)
    plain = plain.replace("\\n", " ").replace("\\t", " ")
    return [w.lower() for w in WORD.findall(plain) if len(w) == 1 or w != w.upper()]


def placeholders(text):
    """The Qt placeholders (%1, %L2) as a sorted list and the printf ones in their order."""
    plain = text.replace("%%", "")
    qt = sorted(re.findall(r"%L?\d+", plain))
    printf = [m.group(0) for m in re.finditer(r"%[-+ #0]*\d*(?:\.\d+)?[hlLqjzt]*[diouxXeEfgGcspn]", plain)]
    return qt, printf


def holds_portuguese(text):
    """Whether a part holds words of its own language: a letter only Portuguese uses or a
    word (of letters, not in capitals) that is no shared word or name. Model codes that mix
    letters and digits, web and e-mail addresses are names."""
    if PORTUGUESE_LETTERS.search(text):
        return True
    plain = re.sub(r"\S+://\S+|\S+@\S+", " ", text)
    plain = re.sub(r"%(\d+|[-+ #0]*\d*(\.\d+)?[a-zA-Z])", " ", plain.replace("&", ""))
    plain = plain.replace("\\n", " ").replace("\\t", " ")
    for token in re.findall(r"[^\W_]+", plain):
        if any(c.isdigit() for c in token) or len(token) < 2 or token == token.upper():
            continue
        if token.lower() not in SHARED:
            return True
    return False


def reads_english(text):
    if PORTUGUESE_LETTERS.search(text):
        return False
    return any(w in ENGLISH and w not in KEPT for w in words(text))


def problems(path, english):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line or line.startswith("#") or "\t" not in line:
            continue
        ident, text = line.split("\t", 1)
        body = text[4:] if KIND.match(text) else text
        parts = body.split("||")
        portuguese = parts[0]
        if ident in NAMES:
            continue
        if not english:
            if reads_english(portuguese):
                yield number, ident, "Portuguese part reads in English", text
            continue
        other = parts[1] if len(parts) > 1 else ""
        if not other:
            if holds_portuguese(portuguese):
                yield number, ident, "no English part", text
            continue
        if KIND.match(other):
            yield number, ident, "English part carries a kind prefix", text
        if portuguese and placeholders(portuguese) != placeholders(other):
            yield number, ident, "placeholders differ between Portuguese and English", text


def main():
    args = sys.argv[1:]
    english = "--english" in args
    args = [a for a in args if a not in ("--english", "--portuguese")]
    root = pathlib.Path(args[0] if args else ".")
    found = 0
    for path in sorted(root.glob("*/texts/*.txt")) + sorted(root.glob("*/*/texts/*.txt")):
        if "build" in path.relative_to(root).parts[0]:
            continue
        for number, ident, why, text in problems(path, english):
            found += 1
            print(f"{path.relative_to(root)}:{number}: {ident}: {why}: {text}")
    if found:
        session = "an English" if english else "a Portuguese"
        print(f"check-texts: {found} entries are wrong for {session} session")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
