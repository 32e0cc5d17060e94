#!/usr/bin/env python3
"""Checks the sources against the layer table (tools/layers.txt).

Every #include of a production source is resolved (quoted includes relative to the
including file first, then to the source root; angle includes to the source root, then
to Qt's headers) and must point into the including folder's own allowance: itself, the
folders its row names, and whatever those may include in turn. A Qt header must come
from a module the row allows. Core folders run no event loop. Each library's CMake
dependencies may not allow more than its row does. The table itself must keep every
folder in or above the layers it uses. Outside the byte reader (support/ByteBuffer.h),
no little-endian value is composed by hand from bytes: records are read through
LeReader.

  check_layers.py ROOT             check; prints every fault, exits 1 on any
  check_layers.py ROOT --drawing   prints the layer drawing the README carries
"""
import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = ('.cpp', '.h')
# Folders whose sources may reach across layers: fixtures, benchmarks, build tools.
SKIPPED_PARTS = {'tests', 'fuzz', 'bench', 'build', '.git'}
SKIPPED_TOPS = {'tests', 'bench', 'tools', 'build', 'cmake', 'devdocs'}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', re.M)
# Every way to run an event loop: pumping it, a local loop, delivering posted events, exec.
EVENT_LOOP = re.compile(r'\b(processEvents|sendPostedEvents)\s*\(|\b(QEventLoop)\b|\b(exec)\s*\(\s*\)')
# The byte reader: the one place that composes little-endian values from bytes.
BYTE_READER = 'support/ByteBuffer.h'
SHIFT_UP = re.compile(r'<<\s*(8|16|24)\b')
BYTE_ACCESS = re.compile(r'(\w+)\s*(?:\[([^\[\]]*)\]|\.at\(([^()]*)\))')
LIBRARY_CALL = re.compile(r'\b(korvel_area|korvel_program|target_link_libraries)\s*\(([^)]*)\)', re.S)
KEYWORDS = {'DEPS', 'UI_DEPS', 'TEST_DEPS', 'SOURCES', 'LIBS', 'PUBLIC', 'PRIVATE', 'INTERFACE'}


class Row:
    def __init__(self, name, layer, modules, uses, loops, line):
        self.name, self.layer, self.modules = name, layer, set(modules)
        self.uses, self.loops, self.line = uses, set(loops), line


# Headers only some folders may include: header -> the folders allowed.
PRIVATE = {}


def read_table(path):
    layers, rows, faults = [], {}, []
    PRIVATE.clear()
    for n, raw in enumerate(open(path, encoding='utf-8'), 1):
        line = raw.split('#', 1)[0].rstrip()
        if not line.strip():
            continue
        if line.startswith('layer '):
            parts = line.split(None, 2)
            layers.append((parts[1], parts[2] if len(parts) > 2 else ''))
            continue
        if line.startswith('private '):
            parts = line.split()
            if len(parts) < 3:
                faults.append(f'{path}:{n}: a private row names a header and the folders that may include it')
            else:
                PRIVATE[parts[1]] = set(parts[2:])
            continue
        cells = [c.strip() for c in line.split('|')]
        if len(cells) != 5:
            faults.append(f'{path}:{n}: a row has five cells separated by "|"')
            continue
        name, layer, modules, uses, loops = cells
        if name in rows:
            faults.append(f'{path}:{n}: {name} is listed twice')
        rows[name] = Row(name, layer, modules.split(), uses.split(), loops.split(), n)
    order = {name: i for i, (name, _) in enumerate(layers)}
    for row in rows.values():
        if row.layer not in order:
            faults.append(f'{path}:{row.line}: {row.name}: unknown layer "{row.layer}"')
        for used in row.uses:
            if used not in rows:
                faults.append(f'{path}:{row.line}: {row.name} uses {used}, which has no row')
            elif order.get(rows[used].layer, 99) > order.get(row.layer, -1):
                faults.append(f'{path}:{row.line}: {row.name} ({row.layer}) uses {used}, '
                              f'which sits above it ({rows[used].layer})')
    return layers, rows, faults


def closures(rows, faults):
    """Each row's allowance, itself included; a cycle in the table is a fault."""
    done, result = {}, {}

    def visit(name, stack):
        if name in result:
            return result[name]
        if name in stack:
            faults.append('layers table: a cycle through ' + ' -> '.join(stack + [name]))
            return {name}
        allowed = {name}
        for used in rows[name].uses:
            if used in rows:
                allowed |= visit(used, stack + [name])
        result[name] = allowed
        return allowed

    for name in rows:
        visit(name, [])
    del done
    return result


def qt_header_roots():
    roots = []
    for base in ('/usr/include/x86_64-linux-gnu/qt6', '/usr/include/aarch64-linux-gnu/qt6',
                 '/usr/include/qt6'):
        if os.path.isdir(base):
            roots.append(base)
    env = os.environ.get('QT_INSTALL_HEADERS')
    if env and os.path.isdir(env):
        roots.insert(0, env)
    return roots


class QtHeaders:
    def __init__(self):
        self.modules = []
        for root in qt_header_roots():
            for entry in sorted(os.listdir(root)):
                if entry.startswith('Qt') and os.path.isdir(os.path.join(root, entry)):
                    self.modules.append((entry[2:], os.path.join(root, entry)))
        # QtCore answers first: a few names exist in more than one module.
        self.modules.sort(key=lambda m: (m[0] != 'Core', m[0]))
        self.cache = {}

    def module_of(self, header):
        if header in self.cache:
            return self.cache[header]
        found = None
        first = header.split('/', 1)[0]
        if '/' in header and first.startswith('Qt'):
            found = first[2:]
        elif re.fullmatch(r'Qt[A-Za-z]+', header) and any(m == header[2:] for m, _ in self.modules):
            found = header[2:]
        elif re.fullmatch(r'Q[A-Za-z0-9]+|q[a-z0-9_]+\.h', header):
            for module, path in self.modules:
                if os.path.exists(os.path.join(path, header)):
                    found = module
                    break
        self.cache[header] = found
        return found


def build_folder(path):
    """A build tree (build/, build-fuzz/, any folder CMake configured): not sources."""
    return os.path.basename(path).startswith('build') or os.path.exists(os.path.join(path, 'CMakeCache.txt'))


def source_files(root):
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top in SKIPPED_TOPS or top.startswith('.') or not os.path.isdir(path) or build_folder(path):
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_PARTS)
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, f), root)


def row_of(path, rows):
    if path in rows:
        return path
    folder = os.path.dirname(path)
    return folder if folder in rows else None


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
    text = re.sub(r'//[^\n]*', '', text)
    return re.sub(r'"(\\.|[^"\\\n])*"', '""', text)


def left_operand(code, end):
    """The operand that ends just before `end`: a name, or a bracketed group with the
    call or cast before it."""
    j = end
    while j > 0 and code[j - 1].isspace():
        j -= 1
    k = j
    while k > 0 and code[k - 1] in ')]':
        close = code[k - 1]
        opening = '(' if close == ')' else '['
        depth, k = 0, k - 1
        while k >= 0:
            depth += code[k] == close
            depth -= code[k] == opening
            if depth == 0:
                break
            k -= 1
        k = max(k, 0)
        m = re.search(r'[\w:.>-]*$', code[:k])
        k = m.start() if m else k
    if k == j:
        m = re.search(r'[\w:.>-]*$', code[:j])
        k = m.start() if m else j
    return code[k:j]


def index_parts(text):
    """An index as (the terms that are not numbers, the sum of those that are)."""
    terms, offset = [], 0
    for term in re.split(r'\+', re.sub(r'\s+', '', text or '')):
        if re.fullmatch(r'\d+', term):
            offset += int(term)
        elif term:
            terms.append(term)
    return '+'.join(sorted(terms)), offset


def hand_composed_reads(code):
    """Lines that compose a little-endian value by hand: a byte of a buffer shifted up by
    8, 16 or 24 and joined to a byte of the same buffer that many bytes lower and shifted
    that much less. Big-endian compositions and words joined into a long are left alone."""
    def shift_after(text, end):
        m = re.match(r'[\s)]*<<\s*(\d+)', text[end:])
        return int(m.group(1)) if m else 0

    lines = set()
    for m in SHIFT_UP.finditer(code):
        operand = left_operand(code, m.start())
        accesses = list(BYTE_ACCESS.finditer(operand))
        if not accesses or '>>' in operand:
            continue
        high = accesses[-1]
        name, (base, offset) = high.group(1), index_parts(high.group(2) or high.group(3))
        start = max(code.rfind(c, 0, m.start()) for c in ';{}') + 1
        stop = code.find(';', m.end())
        statement = code[start:stop if stop >= 0 else len(code)]
        for other in BYTE_ACCESS.finditer(statement):
            if other.group(1) != name:
                continue
            other_base, other_offset = index_parts(other.group(2) or other.group(3))
            gap = offset - other_offset
            if other_base == base and gap > 0 and int(m.group(1)) - shift_after(statement, other.end()) == 8 * gap:
                lines.add(code.count('\n', 0, m.start()) + 1)
                break
    return sorted(lines)


def check_sources(root, rows, allowed, faults):
    qt = QtHeaders()
    if not qt.modules:
        faults.append("Qt's headers were not found: run tools/setup.sh first")
    for path in source_files(root):
        name = row_of(path, rows)
        if name is None:
            faults.append(f'{path}: its folder has no row in tools/layers.txt')
            continue
        row = rows[name]
        text = open(os.path.join(root, path), encoding='utf-8', errors='replace').read()
        for m in INCLUDE.finditer(text):
            n = text.count('\n', 0, m.start()) + 1
            quoted, header = m.group(1) == '"', m.group(2)
            target = None
            candidates = []
            if quoted:
                candidates.append(os.path.join(os.path.dirname(path), header))
            candidates.append(header)
            for c in candidates:
                c = os.path.normpath(c)
                if not c.startswith('..') and os.path.isfile(os.path.join(root, c)):
                    target = c
                    break
            if target is not None:
                into = row_of(target, rows)
                if into is None:
                    top = target.split('/', 1)[0]
                    faults.append(f'{path}:{n}: includes {target}, outside every library'
                                  + (' (a test fixture)' if top in SKIPPED_TOPS or '/tests/' in target else ''))
                elif into not in allowed[name]:
                    faults.append(f'{path}:{n}: {name} may not include {into} ({header})')
                elif target in PRIVATE and name not in PRIVATE[target]:
                    faults.append(f'{path}:{n}: {target} is private to {" ".join(sorted(PRIVATE[target]))}')
                continue
            module = qt.module_of(header)
            if module is not None and module not in row.modules:
                faults.append(f'{path}:{n}: {name} may not include Qt{module} ({header})')
        if path != BYTE_READER and SHIFT_UP.search(text):
            for n in hand_composed_reads(strip_comments(text)):
                faults.append(f'{path}:{n}: a little-endian value composed by hand; read it through LeReader')
        if row.name.endswith('/ui') or row.layer == 'programs' or os.path.basename(path) in row.loops:
            continue
        if not EVENT_LOOP.search(text):
            continue
        code = strip_comments(text)
        seen = set()
        for m in EVENT_LOOP.finditer(code):
            n = code.count('\n', 0, m.start()) + 1
            if n not in seen:
                seen.add(n)
                what = next(g for g in m.groups() if g)
                faults.append(f'{path}:{n}: {name} is a core library and may not run an event loop ({what})')


def cmake_libraries(root):
    """Library target -> table row, from the areas' CMake files."""
    targets = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIPPED_PARTS and not build_folder(os.path.join(folder, d))]
        if 'CMakeLists.txt' not in files:
            continue
        rel = os.path.relpath(folder, root)
        text = open(os.path.join(folder, 'CMakeLists.txt'), encoding='utf-8').read()
        for m in re.finditer(r'\bkorvel_area\s*\(\s*(\w+)', text):
            targets[m.group(1)] = rel
            targets[m.group(1) + '_ui'] = rel + '/ui'
        for m in re.finditer(r'\bkorvel_program\s*\(\s*(\w+)', text):
            targets[m.group(1)] = rel + '/main.cpp'
    return targets


def check_cmake(root, rows, allowed, faults):
    targets = cmake_libraries(root)
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIPPED_PARTS and not build_folder(os.path.join(folder, d))]
        if 'CMakeLists.txt' not in files:
            continue
        rel = os.path.relpath(folder, root)
        if rel.split('/', 1)[0] in SKIPPED_TOPS:
            continue
        cmake = os.path.join(rel, 'CMakeLists.txt')
        text = re.sub(r'#[^\n]*', '', open(os.path.join(folder, 'CMakeLists.txt'), encoding='utf-8').read())
        for m in LIBRARY_CALL.finditer(text):
            words = m.group(2).split()
            if not words:
                continue
            kind, target = m.group(1), words[0]
            groups = defaultdict(list)
            current = 'DEPS' if kind == 'target_link_libraries' else None
            for w in words[1:]:
                if w in KEYWORDS:
                    current = w if w not in ('PUBLIC', 'PRIVATE', 'INTERFACE') else 'DEPS'
                    continue
                if current:
                    groups[current].append(w)
            if kind == 'korvel_area':
                sides = [(target, groups['DEPS']), (target + '_ui', groups['UI_DEPS'])]
            elif kind == 'korvel_program':
                sides = [(target, groups['LIBS'])]
            else:
                sides = [(target, groups['DEPS'])]
            for lib, deps in sides:
                name = targets.get(lib)
                if name is None or name not in rows:
                    continue
                for dep in deps:
                    if dep.startswith('Qt6::'):
                        module = dep[len('Qt6::'):]
                        if module not in rows[name].modules:
                            faults.append(f'{cmake}: {lib} links {dep}, which {name} may not include')
                        continue
                    into = targets.get(dep)
                    if into is None:
                        continue
                    if into not in allowed[name]:
                        faults.append(f'{cmake}: {lib} links {dep} ({into}), which {name} may not include')


def drawing(layers, rows):
    width = max(len(name) for name, _ in layers) + 2
    lines = []
    for layer, words in reversed(layers):
        members = [r.name for r in rows.values() if r.layer == layer]
        lines.append(f'{layer:<{width}}{words}')
        line = ''
        for i, member in enumerate(members):
            word = member + (',' if i + 1 < len(members) else '')
            if line and len(line) + 1 + len(word) > 80:
                lines.append(' ' * width + line)
                line = word
            else:
                line = f'{line} {word}' if line else word
        lines.append(' ' * width + line)
    return '\n'.join(lines) + '\n'


README_START = '<!-- layers: made by tools/check-layers.sh --drawing -->'
README_END = '<!-- /layers -->'


def check_readme(root, layers, rows, faults):
    path = os.path.join(root, 'README.md')
    if not os.path.exists(path):
        return
    text = open(path, encoding='utf-8').read()
    start, end = text.find(README_START), text.find(README_END)
    if start < 0 or end < start:
        faults.append(f'README.md: the layer drawing between "{README_START}" and "{README_END}" is missing')
        return
    shown = text[start + len(README_START):end].strip('\n').strip('`').strip('\n')
    if shown.strip() != drawing(layers, rows).strip():
        faults.append('README.md: the layer drawing differs from tools/layers.txt '
                      '(replace it with the output of tools/check-layers.sh --drawing)')


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else '.')
    layers, rows, faults = read_table(os.path.join(root, 'tools', 'layers.txt'))
    if '--drawing' in argv:
        sys.stdout.write(drawing(layers, rows))
        return 0
    allowed = closures(rows, faults)
    check_sources(root, rows, allowed, faults)
    check_cmake(root, rows, allowed, faults)
    check_readme(root, layers, rows, faults)
    for f in faults:
        print('layers: ' + f)
    if faults:
        return 1
    print('layers: ok')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
