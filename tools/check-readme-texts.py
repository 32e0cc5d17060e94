#!/usr/bin/env python3
"""Checks the window texts README.md quotes against the programs' own texts.

The README names a window text in Portuguese, then in English after a slash:
"Sim" / "Yes". Every such pair must be a text the programs show: a string-table entry
("pt||en"), a two-language literal of the code, or a pair of the delivered controller
databases (KORVELDB0416.ini and KORVELDB0409.ini, the same key). Menu accelerators (&)
and line breaks (\\n) are not part of what the reader sees; "…" in the README stands for a
part left out. A quoted text with Portuguese letters and no English beside it fails too.

usage: check-readme-texts.py <source root>   (exit 1 and one line per fault)
"""
import pathlib
import re
import sys

KIND = re.compile(r'^[A-Z]{2}[A-Z0-9]?:')
CODE_PAIR = re.compile(r'"((?:[^"\\]|\\.)*?)\|\|((?:[^"\\]|\\.)*?)"')
ACTION_CAPTION = re.compile(r'\{"\w+", (\d+), "((?:[^"\\]|\\.)*)"')
# A menu of an action table, and an item of it: {"MENU", "pt||en"}, {"ITEM", "MENU", "pt||en", ...}.
MENU = re.compile(r'\{"(\w+)", "([^"]*)\|\|([^"]*)"\}')
MENU_ITEM = re.compile(r'\{"\w+", "(\w+)", "([^"]*)\|\|([^"]*)"')
PORTUGUESE = re.compile(r'[ãõçáéíóúâêôà]', re.IGNORECASE)


def plain(text):
    text = text.replace('\\n', ' ').replace('&', '')
    return ' '.join(text.split())


def pairs(root):
    found = set()
    tables = {}
    for f in root.glob('**/texts/*.txt'):
        if 'build' in f.parts:
            continue
        for line in f.read_text(encoding='utf-8').splitlines():
            number, _, text = line.partition('\t')
            if not number.isdigit() or '||' not in text:
                continue
            pt, en = text.split('||')[:2]
            pt = KIND.sub('', pt)
            tables[number] = (pt, en)
            found.add((plain(pt), plain(en)))
    for f in list(root.glob('**/*.cpp')) + list(root.glob('**/*.h')):
        if 'build' in f.parts or 'tests' in f.parts:
            continue
        code = f.read_text(encoding='utf-8', errors='replace')
        for pt, en in CODE_PAIR.findall(code):
            found.add((plain(pt), plain(en)))
        # A menu command as the README names it: "menu > item".
        menus = {name: (pt, en) for name, pt, en in MENU.findall(code)}
        for menu, pt, en in MENU_ITEM.findall(code):
            if menu in menus:
                found.add((plain(menus[menu][0] + ' > ' + pt), plain(menus[menu][1] + ' > ' + en)))
        # Captions designed in Portuguese whose other languages come from their tag.
        for number, pt in ACTION_CAPTION.findall(code):
            if number in tables and not tables[number][0]:
                found.add((plain(pt), plain(tables[number][1])))
    data = root / 'korvel' / 'app' / 'data'
    ini = [dict(l.split('=', 1) for l in (data / name).read_text(encoding='utf-8').splitlines()
                if '=' in l and not l.startswith(';')) for name in ('KORVELDB0416.ini', 'KORVELDB0409.ini')]
    for key, pt in ini[0].items():
        en = ini[1].get(key)
        if en is None:
            continue
        found.add((plain(pt), plain(en)))
        # The lists show a model as "part number - description", a module as "name : description".
        stem = key.rsplit('_', 1)[0]
        if key.endswith('_CT_DESC') and stem + '_PART_NUMBER' in ini[0]:
            number = ini[0][stem + '_PART_NUMBER']
            found.add((f'{number} - {plain(pt)}', f'{number} - {plain(en)}'))
        if key.endswith('_DESC') and not key.endswith('_CT_DESC') and stem + '_NAME' in ini[0]:
            name = ini[0][stem + '_NAME']
            found.add((f'{name} : {plain(pt)}', f'{name} : {plain(en)}'))
    return found


def matches(quoted, text):
    # The quoted words stand whole in the text, "…" for any part of it.
    parts = [re.escape(p) for p in quoted.split('…')]
    return re.search(r'(?<!\w)' + '.*'.join(parts) + r'(?!\w)', text) is not None


def main():
    root = pathlib.Path(sys.argv[1])
    readme = ' '.join((root / 'README.md').read_text(encoding='utf-8').split())
    known = pairs(root)
    faults = []
    quoted = [(m.start(), m.end(), m.group(1)) for m in re.finditer(r'"([^"]*)"', readme)]
    paired = set()
    for (s1, e1, pt), (s2, e2, en) in zip(quoted, quoted[1:]):
        if readme[e1:s2] != ' / ':
            continue
        paired.update({s1, s2})
        if not any(matches(pt, a) and matches(en, b) for a, b in known):
            faults.append(f'"{pt}" / "{en}": not a text of the programs')
    for start, _, text in quoted:
        if start not in paired and PORTUGUESE.search(text):
            faults.append(f'"{text}": no English text beside it')
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
