#!/usr/bin/env python3
"""Writes the help pages (support/help/pages/<language>/) from their sources.

Each language has one source, support/help/source/<language>.txt:

    ## Group title                 a group of the index
    == <id> <title>                a topic; its page is <id>.htm
    text                           paragraphs; the first says what the window is for
    * Name: what it does           a field, button or command of the window
    ! Message text :: meaning      a message the window can show
    > <id> <id> ...                related topics
    % operands                     the list above names operands, not fields

Every topic of the maps gets a page; a topic without text in a language gets a page
that says so (class "missing"), which the help test counts as not written.
Run it after editing a source: python3 tools/help-pages.py
With --check it writes nothing and fails when a delivered page differs from its source,
or when an English page quotes a message in its Portuguese words.
"""
import html
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent / "support" / "help"
LANGS = {
    "0416": dict(source="pt", lang="pt-BR", index="Índice da ajuda", controls="Campos e botões",
                 operands="Operandos e células", messages="Mensagens", see="Veja também",
                 back="Índice", missing="Esta página ainda não foi escrita.",
                 other="Outros tópicos"),
    "0409": dict(source="en", lang="en", index="Help index", controls="Fields and buttons",
                 operands="Operands and cells", messages="Messages", see="See also",
                 back="Index", missing="This page has not been written yet.",
                 other="Other topics"),
}
MAP_LINE = re.compile(r"=(\d+);.*//(\S+)")
KIND = re.compile(r"^[A-Z]{2}[A-Z0-9]:")


def portuguese_messages():
    """The Portuguese words of every string-table text that has English words of its own."""
    out = set()
    for path in ROOT.parent.parent.glob("*/**/texts/*.txt"):
        for line in path.read_text(encoding="utf-8").splitlines():
            _, _, text = line.partition("\t")
            parts = text.split("||")
            if len(parts) < 2:
                continue
            pt, en = KIND.sub("", parts[0]).strip(), parts[1].strip()
            first = pt.split("\\n")[0].strip()
            if len(first) >= 12 and en and first != en:
                out.add(first)
    return out


def quoted_portuguese(topics, known):
    """The messages of the English `topics` that quote a text in its Portuguese words."""
    return [f"{i}: {text}" for i, t in sorted(topics.items())
            for text, _ in t["msgs"] if any(pt in text for pt in known)]


def map_topics():
    topics = {}
    for name in ("sharedHelp.htd", "APPHELP.HTD"):
        for line in (ROOT / name).read_text(encoding="latin-1").splitlines():
            m = MAP_LINE.search(line)
            if m:
                topics.setdefault(int(m.group(1)), m.group(2))
    return topics


def parse(path):
    groups, topics, cur = [], {}, None
    for raw in path.read_text(encoding="utf-8").splitlines():
        line = raw.rstrip()
        if line.startswith("## "):
            groups.append((line[3:].strip(), []))
            continue
        if line.startswith("#"):
            continue
        if line.startswith("== "):
            ident, title = line[3:].split(None, 1)
            cur = dict(id=int(ident), title=title.strip(), paras=[[]], items=[], msgs=[], see=[], operands=False, last=None)
            if cur["id"] in topics:
                sys.exit(f"{path}: topic {ident} twice")
            topics[cur["id"]] = cur
            if groups:
                groups[-1][1].append(cur["id"])
            continue
        if cur is None:
            if line:
                sys.exit(f"{path}: text outside a topic: {line}")
            continue
        if line.startswith("* "):
            name, _, text = line[2:].partition(": ")
            cur["items"].append((name.strip(), text.strip()))
            cur["last"] = "items"
        elif line.startswith("! "):
            text, _, meaning = line[2:].partition(" :: ")
            cur["msgs"].append((text.strip(), meaning.strip()))
            cur["last"] = "msgs"
        elif line.startswith("> "):
            cur["see"] += [int(x) for x in line[2:].split()]
        elif line.startswith("% operands"):
            cur["operands"] = True
        elif line.startswith("  ") and cur["last"]:
            # a long item or message goes on in indented lines
            entries = cur[cur["last"]]
            entries[-1] = (entries[-1][0], entries[-1][1] + " " + line.strip())
        elif not line:
            cur["last"] = None
            if cur["paras"][-1]:
                cur["paras"].append([])
        else:
            cur["paras"][-1].append(line.strip())
    for t in topics.values():
        t["paras"] = [" ".join(p) for p in t["paras"] if p]
    return groups, topics


def esc(text):
    # **bold** marks a control's name inside a paragraph
    return re.sub(r"\*\*(.+?)\*\*", r"<b>\1</b>", html.escape(text, quote=False))


def page(words, title, body):
    return (f'<!DOCTYPE html>\n<html lang="{words["lang"]}">\n<head><meta charset="utf-8">'
            f"<title>{html.escape(title)}</title></head>\n<body>\n<h1>{html.escape(title)}</h1>\n"
            + body + f'<p class="nav"><a href="index.htm">{words["back"]}</a></p>\n</body>\n</html>\n')


def topic_page(words, t, titles):
    out = []
    for i, p in enumerate(t["paras"]):
        cls = ' class="purpose"' if i == 0 else ""
        out.append(f"<p{cls}>{esc(p)}</p>\n")
    if t["items"]:
        out.append(f'<h2>{words["operands" if t["operands"] else "controls"]}</h2>\n<ul class="controls">\n')
        for name, text in t["items"]:
            out.append(f"<li><b>{esc(name)}</b>: {esc(text)}</li>\n")
        out.append("</ul>\n")
    if t["msgs"]:
        out.append(f'<h2>{words["messages"]}</h2>\n<ul class="messages">\n')
        for text, meaning in t["msgs"]:
            out.append(f"<li>“{esc(text)}”: {esc(meaning)}</li>\n")
        out.append("</ul>\n")
    if t["see"]:
        links = ", ".join(f'<a href="{i}.htm">{html.escape(titles.get(i, str(i)))}</a>' for i in t["see"])
        out.append(f'<p class="see">{words["see"]}: {links}.</p>\n')
    return page(words, t["title"], "".join(out))


def main():
    check = "--check" in sys.argv[1:]
    mapped = map_topics()
    stale = []
    for folder, words in LANGS.items():
        groups, topics = parse(ROOT / "source" / f"{words['source']}.txt")
        unknown = sorted(set(topics) - set(mapped))
        if unknown:
            sys.exit(f"{words['source']}.txt: topics not in the maps: {unknown}")
        out = ROOT / "pages" / folder
        pages = {}
        titles = {i: t["title"] for i, t in topics.items()}
        for ident, name in sorted(mapped.items()):
            t = topics.get(ident)
            if t:
                text = topic_page(words, t, titles)
            else:
                text = page(words, f"{ident}", f'<p class="missing">{words["missing"]}</p>\n')
            pages[name] = text
        listed = set()
        body = []
        for title, ids in groups + [(words["other"], sorted(set(mapped) - {i for _, g in groups for i in g}))]:
            if not ids:
                continue
            body.append(f"<h2>{html.escape(title)}</h2>\n<ul>\n")
            for i in ids:
                listed.add(i)
                body.append(f'<li><a href="{mapped[i]}">{html.escape(titles.get(i, str(i)))}</a></li>\n')
            body.append("</ul>\n")
        pages["index.htm"] = page(words, words["index"], "".join(body))
        if check and words["source"] == "en":
            stale += [f"Portuguese quoted in {folder}/{m}" for m in quoted_portuguese(topics, portuguese_messages())]
        if check:
            present = {p.name: p.read_text(encoding="utf-8") for p in out.glob("*.htm")}
            stale += [f"{folder}/{n}" for n in sorted(set(pages) | set(present)) if pages.get(n) != present.get(n)]
            continue
        out.mkdir(parents=True, exist_ok=True)
        for old in out.glob("*.htm"):
            old.unlink()
        for name, text in pages.items():
            (out / name).write_text(text, encoding="utf-8")
        print(f"{folder}: {len(topics)} of {len(mapped)} topics written")
    if stale:
        sys.exit("pages differ from their sources (run tools/help-pages.py): " + " ".join(stale[:20]))


if __name__ == "__main__":
    main()
