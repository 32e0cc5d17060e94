#!/usr/bin/env python3
"""Fails when a question of the string table can reach the screen without its buttons.

A stored text carries its kind ("YN2:", "OC1:", ...), and the kind gives the message box
its buttons. LoadText returns the text of the current language without the kind, so a
question read with it and shown afterwards offers OK alone, and OK reads as Yes. This
check reads every library's own string table (the manifest the build writes: one line per
source folder, "folder|text file,text file,...") and the sources of that folder, and
reports:

- a question id (a number, or a constant the sources give a number) handed to any call
  but the ones that show or pass on the stored text with its kind (KEEPS_KIND below);
- a bare kind prefix written in the code ("YN2:" + ...), which puts back a kind the
  table may store otherwise.

usage: check-question-texts.py <manifest>
"""

import re
import sys
from pathlib import Path

QUESTION_KINDS = {"OC1", "OC2", "YN1", "YN2", "YC1", "YC2", "YC3", "RC1", "RC2"}

# Calls that keep the stored kind: they show the id through the table, or hand the id on
# to a function that does (the hooks and wrappers of the areas end in ShowMessageId).
KEEPS_KIND = {
    "ShowMessageId", "ShowMessageIdFilled", "ShowMessageIdAfterText", "FormatMessageId",
    "ShowMessageNamingFile", "Ask", "ask", "yes", "show", "Show", "m_ask",
}

ID_CALL = re.compile(r"([A-Za-z_][\w]*)\s*\(\s*([A-Za-z_]\w*|\d{3,6})\s*[,)]")
CONSTANT = re.compile(r"\b([A-Za-z_]\w*)\s*=\s*(\d{3,6})\b")
BARE_KIND = re.compile(r'"(?:' + "|".join(sorted(QUESTION_KINDS)) + r'):"')
TEXT_LINE = re.compile(r"(\d+)\t(.*)")


def read_table(files):
    questions = set()
    for f in files:
        for line in Path(f).read_text(encoding="utf-8").splitlines():
            m = TEXT_LINE.match(line)
            if m and m.group(2)[3:4] == ":" and m.group(2)[:3].upper() in QUESTION_KINDS:
                questions.add(int(m.group(1)))
    return questions


def sources(folder):
    for ext in ("*.cpp", "*.h"):
        yield from sorted(Path(folder).glob(ext))


def main():
    manifest = Path(sys.argv[1])
    scopes = []
    for line in manifest.read_text(encoding="utf-8").splitlines():
        if "|" not in line:
            continue
        folder, texts = line.split("|", 1)
        scopes.append((folder, [t for t in texts.split(",") if t]))

    # Constants named anywhere in the checked folders, with every number they are given.
    constants = {}
    for folder, _ in scopes:
        for src in sources(folder):
            for m in CONSTANT.finditer(src.read_text(encoding="utf-8", errors="replace")):
                constants.setdefault(m.group(1), set()).add(int(m.group(2)))

    findings = []
    for folder, texts in scopes:
        questions = read_table(texts)
        for src in sources(folder):
            for number, line in enumerate(src.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                if src.name != "Texts.cpp" and BARE_KIND.search(line):
                    findings.append(f"{src}:{number}: a kind written in the code: show the text through "
                                    f"ShowMessageIdFilled, which keeps the table's kind")
                for m in ID_CALL.finditer(line):
                    call, arg = m.group(1), m.group(2)
                    if call in KEEPS_KIND:
                        continue
                    ids = {int(arg)} if arg.isdigit() else constants.get(arg, set())
                    for i in sorted(ids & questions):
                        findings.append(f"{src}:{number}: question {i} handed to {call}(), which drops its "
                                        f"kind: show it with ShowMessageIdFilled")
    for f in findings:
        print(f, file=sys.stderr)
    if findings:
        print(f"check-question-texts: {len(findings)} question(s) shown without their buttons", file=sys.stderr)
        return 1
    print(f"check-question-texts: {len(scopes)} source folders, every question keeps its buttons")
    return 0


if __name__ == "__main__":
    sys.exit(main())
