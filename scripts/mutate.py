#!/usr/bin/env python3
"""Mutation sampler: how many small faults in the product code the tests catch.

The sampler copies the checkout (tracked and untracked files, not build folders)
into a scratch folder under the temporary directory and works only there. It

 1. builds the copy with gcov coverage (build-cov/), runs the demo
    (scripts/demo) and the reading tests (tests/tools/reading), and takes the
    lines they executed as the candidate lines. The firmware updater is not run
    by the demo: for updater/ the candidates are the lines the updater tests
    (tests/updater) executed. Only .cpp files are mutated, never headers, so a
    mutant recompiles one file;
 2. builds the copy normally (build/, ccache when installed) and runs the whole
    suite (ctest) once unchanged: it must pass;
 3. per area, draws candidate lines in a random order fixed by the seed, draws
    one mutation on each line, writes it into the copy, rebuilds and runs
    ctest. A mutant that does not compile is discarded and the next line is
    drawn; a mutant whose suite fails or times out is killed.

Mutations: a comparison moved across its boundary (< and <=, > and >=), a
constant moved one step (an integer by 1, a decimal constant by one unit of
its last written digit), an if/while/for condition negated, the operands of a
non-commutative binary operator swapped (- / % << >> < > <= >=), a statement
dropped. The first two are counted as boundary mutations. Comments, strings,
preprocessor lines, template arguments, array sizes in declarations, MY_ASSERT
and static_assert conditions and message output (printf, perror, fprintf to
stderr or stdout, std::cerr) are never mutated.

For a given tree and seed the draw is always the same; --dry-run lists it
without running the suite (it still needs the coverage build). The scratch
folder is removed at the end and on an interrupt.
"""

import argparse
import bisect
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from collections import namedtuple

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Folders of the product code; an area is one of them or a parent of some.
PRODUCT_DIRS = [
    "MyMFC", "ZIZ_URO/ObjectDefine", "ZIZ_URO/ImageUtilities", "ZIZ_URO/ImageFilter",
    "ZIZ_URO/LocatePlate", "ZIZ_URO/CharRecog", "ZIZ_URO/Segmentation",
    "tracker", "engine", "api", "updater",
]
# The simulated board is a test double of the updater's platform layer.
NOT_PRODUCT = ["updater/sim/"]


# ---------------------------------------------------------------------------
# Reading C++ source into tokens

Token = namedtuple("Token", "kind text start end")

TOKEN_RE = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"
              |(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<number>\.?\d(?:[eEpP][+-]|[\w.]|'(?=\w))*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<op>->\*|<=>|<<=|>>=|\.\.\.|->|\+\+|--|<<|>>|<=|>=|==|!=|&&|\|\||::|\#\#
           |[-+*/%&|^]=|[-+*/%&|^!~<>=?:;,.()\[\]{}\#])
""", re.S | re.X)


def tokenize(text):
    """Tokens of a C++ file, without comments and preprocessor lines."""
    tokens = []
    pos = 0
    line_start = True  # only blanks since the last newline
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            pos += 1  # a stray character (e.g. a backslash): not code we mutate
            continue
        kind = m.lastgroup
        if kind == "space":
            if "\n" in m.group():
                line_start = True
        elif kind == "comment":
            pass
        elif kind == "op" and m.group() == "#" and line_start:
            # A preprocessor directive runs to the end of its line, with
            # backslash continuations.
            end = pos
            while True:
                nl = text.find("\n", end)
                if nl < 0:
                    end = len(text)
                    break
                if text[nl - 1] == "\\":
                    end = nl + 1
                    continue
                end = nl
                break
            pos = end
            continue
        else:
            tokens.append(Token(kind, m.group(), m.start(), m.end()))
            line_start = False
        pos = m.end()
    return tokens


KEYWORDS = set("""
    alignas alignof asm auto bool break case catch char char16_t char32_t class const
    constexpr const_cast continue decltype default delete do double dynamic_cast else
    enum explicit extern false final float for friend goto if inline int long mutable
    namespace new noexcept nullptr operator override private protected public register
    reinterpret_cast return short signed sizeof static static_assert static_cast struct
    switch template this thread_local throw true try typedef typeid typename union
    unsigned using virtual void volatile wchar_t while
""".split())
VALUE_WORDS = {"true", "false", "nullptr", "this"}
NAME_LIKE_WORDS = {"sizeof", "alignof", "static_cast", "const_cast", "reinterpret_cast",
                   "dynamic_cast", "decltype", "typeid"}
DECL_WORDS = {"auto", "bool", "char", "char16_t", "char32_t", "wchar_t", "double", "float",
              "int", "long", "short", "signed", "unsigned", "void", "const", "constexpr",
              "static", "volatile", "struct", "class", "enum", "union", "typename",
              "register", "thread_local", "inline", "extern", "mutable", "using",
              "typedef", "static_assert", "template", "friend", "namespace"}
ASSERT_CALLS = {"MY_ASSERT", "assert", "static_assert"}
MESSAGE_CALLS = {"printf", "perror", "puts", "vprintf"}
STREAM_MESSAGE_CALLS = {"fprintf", "vfprintf", "fputs", "fputc", "putc", "fflush"}
MESSAGE_STREAMS = {"stderr", "stdout"}
UNARY = {"!", "~", "-", "+", "*", "&", "++", "--"}

# Binary precedence, higher binds tighter.
PREC = {"*": 13, "/": 13, "%": 13, "+": 12, "-": 12, "<<": 11, ">>": 11, "<=>": 10,
        "<": 9, ">": 9, "<=": 9, ">=": 9, "==": 8, "!=": 8, "&": 7, "^": 6, "|": 5,
        "&&": 4, "||": 3, "?": 2, ":": 2, "=": 2, "+=": 2, "-=": 2, "*=": 2, "/=": 2,
        "%=": 2, "&=": 2, "|=": 2, "^=": 2, "<<=": 2, ">>=": 2, ",": 1}
SWAPPABLE = {"-", "/", "%", "<<", ">>", "<", ">", "<=", ">="}
BOUNDARY = {"<": "<=", "<=": "<", ">": ">=", ">=": ">"}
OPENERS = {"(": ")", "[": "]", "{": "}"}


class Source:
    """One C++ file: its tokens, bracket pairs and template angle brackets."""

    def __init__(self, path, text):
        self.path = path
        self.text = text
        self.toks = tokenize(text)
        self.line_starts = [0] + [i + 1 for i, c in enumerate(text) if c == "\n"]
        self.match = {}
        self.parent = []  # innermost open bracket of each token, or -1
        stack = []
        for i, t in enumerate(self.toks):
            self.parent.append(stack[-1] if stack else -1)
            if t.text in OPENERS:
                stack.append(i)
            elif t.text in (")", "]", "}") and stack and OPENERS[self.toks[stack[-1]].text] == t.text:
                j = stack.pop()
                self.match[i] = j
                self.match[j] = i
        self.angle_close = {}  # '<' index -> '>' index
        self.angle_open = {}   # '>' index -> '<' index
        self._find_templates()
        self.excluded = self._excluded_tokens()

    # -- helpers over tokens
    def tok(self, i):
        return self.toks[i] if 0 <= i < len(self.toks) else Token("end", "", 0, 0)

    def line_of(self, offset):
        return bisect.bisect_right(self.line_starts, offset)

    def is_name(self, i):
        t = self.tok(i)
        return t.kind == "ident" and (t.text not in KEYWORDS or t.text in NAME_LIKE_WORDS)

    def is_atom(self, i):
        t = self.tok(i)
        return t.kind == "number" or (t.kind == "ident" and (
            t.text not in KEYWORDS or t.text in VALUE_WORDS or t.text in NAME_LIKE_WORDS))

    def ends_operand(self, i):
        t = self.tok(i)
        return (t.kind in ("number", "string", "char") or self.is_atom(i)
                or t.text in (")", "]") or i in self.angle_open)

    def _find_templates(self):
        stop = {";", "{", "}", "&&", "||", "==", "!=", "?", "<=", ">=", "+=", "-=", ")", "]",
                "return", "=", "<<", "!"}
        toks = self.toks
        for i, t in enumerate(toks):
            if t.text != "<" or i == 0:
                continue
            prev = toks[i - 1].text
            after_template = prev == "template"
            if not after_template and not self.is_name(i - 1):
                continue
            if self.tok(i - 2).text == "operator":
                continue
            depth, j = 1, i + 1
            while j < len(toks):
                x = toks[j].text
                if x in ("(", "[") and j in self.match:
                    j = self.match[j] + 1
                    continue
                if x == "<":
                    depth += 1
                elif x == ">":
                    depth -= 1
                elif x == ">>":
                    depth -= 2
                elif x in stop and not (after_template and x == "="):
                    break
                if depth <= 0:
                    nxt = self.tok(j + 1).text
                    if after_template or nxt in ("(", "::", "{", ">", ">>", ",", ")", ";", "*",
                                                 "&", "&&", "...", "[") or self.is_name(j + 1):
                        self.angle_close[i] = j
                        self.angle_open.setdefault(j, i)
                    break
                j += 1

    def _excluded_tokens(self):
        """Tokens never mutated: assertions, message output, template arguments."""
        out = set()
        toks = self.toks
        for i, t in enumerate(toks):
            nxt = self.tok(i + 1).text
            if t.kind == "ident" and nxt == "(" and (i + 1) in self.match:
                end = self.match[i + 1]
                args = {toks[k].text for k in range(i + 2, end)}
                if (t.text in ASSERT_CALLS or t.text in MESSAGE_CALLS
                        or (t.text in STREAM_MESSAGE_CALLS and args & MESSAGE_STREAMS)):
                    start = i
                    while self.tok(start - 1).text == "::" and self.is_name(start - 2):
                        start -= 2
                    out.update(range(start, end + 1))
            if t.text in ("cerr", "cout", "clog") and self.tok(i - 1).text == "::":
                k = i
                while k < len(toks) and toks[k].text != ";":
                    k += 1
                out.update(range(i - 2, k + 1))
            if t.text == "operator":
                out.update((i + 1, i + 2))
        for i, j in self.angle_close.items():
            out.update(range(i, j + 1))
        return out

    # -- operands of a binary operator
    def left_operand(self, k):
        """First token of the operand ending at token k, or None."""
        i = k
        while True:
            t = self.tok(i)
            if t.text in (")", "]") and i in self.match:
                j = self.match[i]
                if self.is_name(j - 1) or self.tok(j - 1).text in (")", "]") or (j - 1) in self.angle_open:
                    i = j - 1
                    continue
                start = j
                break
            if i in self.angle_open:
                i = self.angle_open[i] - 1
                continue
            if self.is_atom(i):
                if self.tok(i - 1).text in (".", "->", "::") and self.ends_operand(i - 2):
                    i -= 2
                    continue
                start = i - 1 if self.tok(i - 1).text == "::" else i
                break
            return None
        while self.tok(start - 1).text in UNARY and not self.ends_operand(start - 2):
            start -= 1
        return start

    def right_operand(self, s):
        """Last token of the operand starting at token s, or None."""
        i = s
        while self.tok(i).text in UNARY:
            i += 1
        if self.tok(i).text == "(" and i in self.match:
            i = self.match[i]
            if self.is_atom(i + 1) or self.tok(i + 1).text == "(":
                return None  # a C-style cast: leave it
        elif self.is_atom(i):
            if (i + 1) in self.angle_close:
                i = self.angle_close[i + 1]
        else:
            return None
        while True:
            n = self.tok(i + 1).text
            if n in (".", "->", "::") and self.is_atom(i + 2):
                i += 2
                if (i + 1) in self.angle_close:
                    i = self.angle_close[i + 1]
            elif n in ("(", "[") and (i + 1) in self.match:
                i = self.match[i + 1]
            elif n in ("++", "--"):
                i += 1
            else:
                return i

    def span_text(self, a, b):
        return self.text[self.toks[a].start:self.toks[b].end]

    # -- statements
    def statement_start(self, e):
        """First token of the statement ending with the ';' at e."""
        i = e - 1
        while i >= 0:
            t = self.toks[i]
            if t.text in (")", "]") and i in self.match:
                j = self.match[i]
                if self.tok(j - 1).text in ("if", "while", "for", "switch", "catch"):
                    break
                i = j - 1
                continue
            if t.text == "}" and i in self.match:
                if self._brace_in_expression(self.match[i]):
                    i = self.match[i] - 1
                    continue
                break
            if t.text in (";", "{", "else", "do", "try"):
                break
            if t.text == ":" and self._ends_label(i):
                break
            i -= 1
        return i + 1

    def _brace_in_expression(self, j):
        prev = self.tok(j - 1)
        if prev.text in ("=", "(", ",", "[", "{", "return", "]"):
            return True
        if prev.text == ")" and (j - 1) in self.match and self.tok(self.match[j - 1] - 1).text == "]":
            return True  # a lambda's body
        return (self.is_name(j - 1) and prev.text not in KEYWORDS) or (j - 1) in self.angle_open

    def _ends_label(self, i):
        if self.tok(i - 1).text in ("default", "public", "private", "protected"):
            return True
        k = i - 1
        while k >= 0 and self.toks[k].text not in (";", "{", "}", ":", "?"):
            if self.toks[k].text == "case":
                return True
            k -= 1
        return k == i - 2 and self.tok(k).text != "?" and self.is_name(i - 1)

    def looks_like_declaration(self, s):
        t = self.tok(s)
        if t.text in DECL_WORDS:
            return True
        i = s + 1 if t.text == "::" else s
        if not self.is_name(i) or self.tok(i).text in KEYWORDS:
            return False
        i += 1
        while self.tok(i).text == "::" and self.is_name(i + 1):
            i += 2
        if i in self.angle_close:
            i = self.angle_close[i] + 1
        while self.tok(i).text in ("*", "&", "&&", "const"):
            i += 1
        return self.tok(i).kind == "ident" and self.tok(i).text not in KEYWORDS

    def in_class_body(self, brace):
        k = brace - 1
        while k >= 0 and self.toks[k].text not in (";", "{", "}"):
            if self.toks[k].text in ("class", "struct", "union", "enum", "namespace"):
                return True
            k -= 1
        return False

    def array_size(self, i):
        """Whether token i is inside the size of an array in a declaration."""
        b = self.parent[i]
        while b >= 0 and self.toks[b].text == "[":
            k = b
            while self.tok(k - 1).text == "]" and (k - 1) in self.match:
                k = self.match[k - 1]
            name, before = self.tok(k - 1), k - 2
            if name.kind == "ident" and name.text not in KEYWORDS and (
                    self.tok(before).text in DECL_WORDS or self.tok(before).text in ("*", "&")
                    or (self.is_name(before) and self.tok(before).text not in KEYWORDS)
                    or before in self.angle_open):
                return True
            b = self.parent[b]
        return False


# ---------------------------------------------------------------------------
# Mutation points

# kind: what the mutation does; site: token index it is drawn at.
Mutation = namedtuple("Mutation", "path line kind boundary start end new")

INT_RE = re.compile(r"^(0[xX][0-9a-fA-F]+|0[bB][01]+|0[0-7]*|[1-9][0-9]*)([uUlLzZ]*)$")
FLOAT_RE = re.compile(r"^(\d*)(\.?)(\d*)([eE][+-]?\d+)?([fFlL]?)$")


def step_integer(text):
    m = INT_RE.match(text.replace("'", ""))
    if not m:
        return []
    body, suffix = m.groups()
    if body[:2] in ("0x", "0X"):
        value, fmt = int(body, 16), lambda v: body[:2] + format(v, "X" if body[2:].isupper() else "x").zfill(len(body) - 2)
    elif body[:2] in ("0b", "0B"):
        value, fmt = int(body, 2), lambda v: body[:2] + format(v, "b")
    elif len(body) > 1 and body[0] == "0":
        value, fmt = int(body, 8), lambda v: "0" + format(v, "o")
    else:
        value, fmt = int(body), str
    out = []
    for v in (value - 1, value + 1):
        if v >= 0:
            out.append(fmt(v) + suffix)
        elif "u" not in suffix.lower():
            out.append("(-%d%s)" % (-v, suffix))
    return out


def step_decimal(text):
    m = FLOAT_RE.match(text)
    if not m or (not m.group(2) and not m.group(4)):
        return []
    whole, dot, frac, exp, suffix = m.groups()
    digits = whole + frac
    value = int(digits or "0")
    out = []
    for v in (value - 1, value + 1):
        if v < 0:
            continue
        s = str(v).zfill(len(digits))
        new_whole, new_frac = (s[:len(s) - len(frac)], s[len(s) - len(frac):]) if frac else (s, "")
        new_whole = new_whole.lstrip("0") or "0" if whole else new_whole.lstrip("0")
        out.append(new_whole + dot + new_frac + (exp or "") + suffix)
    return out


def mutation_sites(src):
    """Per token site, the list of mutations of it (one is drawn per site)."""
    toks, ex = src.toks, src.excluded
    sites = []

    def add(anchor, kind, boundary, a, b, new):
        """Replaces tokens a..b by new; the anchor token's line is the site's line."""
        line = src.line_of(toks[anchor].start)
        return Mutation(src.path, line, kind, boundary, toks[a].start, toks[b].end, new)

    for i, t in enumerate(toks):
        if i in ex:
            continue
        # Comparisons across their boundary; operands swapped.
        if t.text in BOUNDARY and i not in src.angle_open:
            sites.append([add(i, "comparison boundary", True, i, i, BOUNDARY[t.text])])
        if t.text in SWAPPABLE and src.ends_operand(i - 1) and i not in src.angle_open:
            swap = swapped_operands(src, i)
            if swap:
                sites.append([add(i, "operands swapped", False, swap[0], swap[1], swap[2])])
        # Constants one step.
        if t.kind == "number" and not src.array_size(i):
            steps = step_integer(t.text) or step_decimal(t.text)
            if steps:
                sites.append([add(i, "constant step", True, i, i, s) for s in steps])
        # Conditions negated.
        if t.text in ("if", "while", "for") and src.tok(i + 1).text == "(" and (i + 1) in src.match:
            cond = condition_span(src, i)
            if cond:
                a, b = cond
                new = "!(" + src.span_text(a, b) + ")"
                sites.append([add(a, "condition negated", False, a, b, new)])
        # Statements dropped.
        if t.text == ";":
            s = droppable_statement(src, i)
            if s is not None:
                sites.append([add(s, "statement dropped", False, s, i, ";")])
    return sites


def swapped_operands(src, i):
    op = src.toks[i].text
    a = src.left_operand(i - 1)
    b = src.right_operand(i + 1)
    if a is None or b is None:
        return None
    if any(k in src.excluded for k in range(a, b + 1)):
        return None
    before, after = src.tok(a - 1), src.tok(b + 1)
    if (a - 1) in src.angle_close or (b + 1) in src.angle_open:
        return None
    left_ok = before.text in ("(", "[", "{", ";", "}", "return") or (
        before.text in PREC and PREC[before.text] < PREC[op] and (a - 1) not in src.angle_open)
    right_ok = after.text in (")", "]", "}", ";", ",", ":", "?") or (
        after.text in PREC and PREC[after.text] <= PREC[op])
    if not (left_ok and right_ok):
        return None
    left, right = src.span_text(a, i - 1), src.span_text(i + 1, b)
    if left == right:
        return None
    middle = src.text[src.toks[i - 1].end:src.toks[i + 1].start]
    return a, b, right + middle + left


def condition_span(src, i):
    """First and last token of the condition of the if/while/for at i."""
    open_, close = i + 1, src.match[i + 1]
    semis = [k for k in range(open_ + 1, close) if src.toks[k].text == ";" and src.parent[k] == open_]
    if src.toks[i].text == "for":
        if len(semis) != 2:
            return None
        a, b = semis[0] + 1, semis[1] - 1
    else:
        a, b = (semis[-1] + 1 if semis else open_ + 1), close - 1
    if a > b or src.looks_like_declaration(a) or src.tok(i + 1).text == "constexpr":
        return None
    if src.tok(close + 1).text in ASSERT_CALLS:
        return None  # the condition of a check
    if any(k in src.excluded for k in range(a, b + 1)):
        return None
    return a, b


def droppable_statement(src, e):
    """First token of the expression statement ending at the ';' at e, or None."""
    brace = src.parent[e]
    if brace < 0 or src.toks[brace].text != "{" or src.in_class_body(brace):
        return None
    s = src.statement_start(e)
    if s >= e or s in src.excluded:
        return None
    first = src.toks[s].text
    if first == "return" and s + 1 != e:
        return None  # the function would fall off its end
    if first in ("goto", "case", "default", "while", "(") or src.looks_like_declaration(s):
        return None
    return s


# ---------------------------------------------------------------------------
# Scratch tree, builds, coverage

class Interrupted(Exception):
    pass


def on_signal(signum, frame):
    raise Interrupted(signal.Signals(signum).name)


class Runner:
    """Runs commands in their own process group, so an interrupt stops them all."""

    def __init__(self, env):
        self.env = env

    def run(self, cmd, cwd, log=None, env=None):
        full_env = dict(self.env, **(env or {}))
        out = open(log, "a") if log else subprocess.DEVNULL
        try:
            p = subprocess.Popen(cmd, cwd=cwd, env=full_env, stdout=out, stderr=subprocess.STDOUT,
                                 start_new_session=True)
            try:
                return p.wait()
            except BaseException:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
                raise
        finally:
            if log:
                out.close()


def product_file(rel):
    return (rel.endswith(".cpp") and any(rel.startswith(d + "/") for d in PRODUCT_DIRS)
            and not any(rel.startswith(d) for d in NOT_PRODUCT))


def copy_tree(dst):
    """Copies the checkout's tracked and untracked files (not ignored ones)."""
    try:
        listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "-c", "-o", "--exclude-standard"],
                                check=True, capture_output=True).stdout.decode().split("\0")
    except (OSError, subprocess.CalledProcessError):
        sys.exit("mutate: needs git to list the checkout's files")
    for rel in filter(None, listed):
        src = os.path.join(ROOT, rel)
        if not os.path.isfile(src):
            continue  # deleted in the working tree
        os.makedirs(os.path.dirname(os.path.join(dst, rel)), exist_ok=True)
        shutil.copy2(src, os.path.join(dst, rel), follow_symlinks=False)


def cmake_configure(runner, tree, build, extra, log):
    cmd = ["cmake", "-S", tree, "-B", build, "-DZOR_BUILD_BENCHMARKS=OFF"] + extra
    if shutil.which("ccache"):
        cmd += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
    if runner.run(cmd, tree, log):
        fail("cmake failed", log)


def fail(what, log):
    tail = ""
    if log and os.path.exists(log):
        with open(log, errors="replace") as f:
            tail = "".join(f.readlines()[-30:])
    raise SystemExit("mutate: %s; the end of its output:\n%s" % (what, tail))


def covered_lines(runner, tree, jobs, log):
    """Product lines executed by the demo and the reading tests, and for the
    updater by the updater tests: {relative path: set of line numbers}."""
    build = os.path.join(tree, "build-cov")
    cmake_configure(runner, tree, build, [
        "-DCMAKE_BUILD_TYPE=Coverage", "-DCMAKE_CXX_FLAGS_COVERAGE=-O0 -DNDEBUG --coverage",
        "-DCMAKE_C_FLAGS_COVERAGE=-O0 -DNDEBUG --coverage",
        "-DCMAKE_EXE_LINKER_FLAGS=--coverage", "-DCMAKE_SHARED_LINKER_FLAGS=--coverage"], log)
    targets = ["lpr_host", "test_reading", "updater_tests", "update_sim"]
    if runner.run(["cmake", "--build", build, "-j%d" % jobs, "--target"] + targets, tree, log):
        fail("coverage build failed", log)
    env = {"ZOR_SOURCE_DIR": tree, "ZOR_BINARY_DIR": build}
    runs = [(["bash", "scripts/demo", build], tree),
            ([os.path.join(build, "tests/tools/reading/test_reading")],
             os.path.join(build, "tests/tools/reading")),
            ([os.path.join(build, "tests/updater/updater_tests")], os.path.join(build, "tests/updater"))]
    for cmd, cwd in runs:
        if runner.run(cmd, cwd, log, env):
            print("mutate: warning: %s failed in the coverage build; its lines may be missing" % cmd[-1])
    gcdas = []
    for d, _, files in os.walk(build):
        gcdas += [os.path.join(d, f) for f in files if f.endswith(".gcda")]
    lines = {}
    if not gcdas:
        fail("no coverage data", log)
    out = subprocess.run(["gcov", "--json-format", "--stdout"] + sorted(gcdas), cwd=build,
                         capture_output=True, text=True).stdout
    for doc in out.splitlines():
        if not doc.strip():
            continue
        data = json.loads(doc)
        for f in data["files"]:
            path = os.path.normpath(os.path.join(data["current_working_directory"], f["file"]))
            rel = os.path.relpath(path, tree)
            if product_file(rel):
                hit = {ln["line_number"] for ln in f["lines"] if ln["count"] > 0}
                lines.setdefault(rel, set()).update(hit)
    return lines


def object_target(build, rel):
    """(folder, target) of the make call that compiles just this source file:
    the nearest build folder above it whose Makefile has its object."""
    folder = os.path.dirname(rel)
    while True:
        target = os.path.relpath(rel, folder or ".")[:-len(".cpp")] + ".o"
        makefile = os.path.join(build, folder, "Makefile")
        if os.path.exists(makefile):
            with open(makefile) as f:
                if any(line.startswith(target + ":") for line in f):
                    return os.path.join(build, folder), target
        if not folder:
            return None
        folder = os.path.dirname(folder)


# ---------------------------------------------------------------------------
# Drawing and running

def area_files(area, covered):
    parts = [p.strip("/") for p in area.split(",")]
    return sorted(rel for rel in covered if any(rel.startswith(p + "/") for p in parts))


def draw(area, seed, covered, sources):
    """Mutants of an area in the order the seed gives: one per candidate line."""
    by_line = {}
    for rel in area_files(area, covered):
        for site in mutation_sites(sources[rel]):
            if site[0].line in covered[rel]:
                by_line.setdefault((rel, site[0].line), []).append(site)
    rng = random.Random("%s/%s" % (seed, area))
    order = sorted(by_line)
    rng.shuffle(order)
    picks = []
    for key in order:
        # A kind of mutation, then a place of that kind on the line, then a variant.
        sites = by_line[key]
        kind = rng.choice(sorted({site[0].kind for site in sites}))
        site = rng.choice([site for site in sites if site[0].kind == kind])
        picks.append(rng.choice(site))
    return picks


def apply(text, m):
    return text[:m.start] + m.new + text[m.end:]


def show(src_text, m):
    """The lines a mutation touches, before and after."""
    a = src_text.rfind("\n", 0, m.start) + 1
    b = src_text.find("\n", m.end)
    b = len(src_text) if b < 0 else b
    before = src_text[a:b]
    after = src_text[a:m.start] + m.new + src_text[m.end:b]
    return before, after


def describe(m, texts):
    before, after = show(texts[m.path], m)
    lines = ["  %s:%d  %s" % (m.path, m.line, m.kind)]
    lines += ["    - " + l.strip() for l in before.splitlines()]
    lines += ["    + " + l.strip() for l in after.splitlines()]
    return "\n".join(lines)


def failed_tests(log):
    with open(log, errors="replace") as f:
        text = f.read()
    return re.findall(r"^\s*\d+ - (\S+) \(([^)]*)\)\s*$", text.split("The following tests FAILED:")[-1], re.M) \
        if "The following tests FAILED:" in text else []


def baseline(runner, tree, build, jobs, log):
    if runner.run(["ctest", "--test-dir", build, "-j%d" % jobs], tree, log):
        fail("the suite fails on the unchanged tree", log)
    with open(log) as f:
        text = f.read()
    times = [float(s) for s in re.findall(r"Passed\s+([\d.]+) sec", text)]
    total = re.search(r"Total Test time \(real\) =\s*([\d.]+) sec", text)
    return max(times or [1.0]), float(total.group(1)) if total else 0.0


def run_mutant(m, ctx):
    """Builds and tests one mutant: None when it does not compile, else
    (status, what caught it)."""
    runner, tree, build, jobs, timeout, texts, logdir = ctx
    path = os.path.join(tree, m.path)
    log = os.path.join(logdir, "mutant.log")
    open(log, "w").close()
    with open(path, "w") as f:
        f.write(apply(texts[m.path], m))
    try:
        folder, target = object_target(build, m.path)
        if runner.run(["make", "-C", folder, target], tree, log):
            return None
        if runner.run(["cmake", "--build", build, "-j%d" % jobs], tree, log):
            return "killed", "the build (a test program failed to list its tests)"
        if not runner.run(["ctest", "--test-dir", build, "-j%d" % jobs, "--timeout", str(timeout),
                           "--stop-on-failure"], tree, log):
            return "survived", ""
        fails = failed_tests(log)
        status = "timeout" if any("Timeout" in s for _, s in fails) else "killed"
        return status, ", ".join(n for n, _ in fails[:2]) or "ctest"
    finally:
        with open(path, "w") as f:
            f.write(texts[m.path])


def run_area(area, mutants, count, ctx, done):
    """Runs an area's mutants until count of them compiled; done collects
    [area, drawn, results] as it goes."""
    entry = [area, 0, []]
    done.append(entry)
    for m in mutants:
        if len(entry[2]) >= count:
            break
        t0 = time.time()
        outcome = run_mutant(m, ctx)
        entry[1] += 1
        if outcome is None:
            print("  [%s] %s:%d %s: does not compile, drawing the next" % (area, m.path, m.line, m.kind),
                  flush=True)
            continue
        secs = time.time() - t0
        entry[2].append((m, outcome[0], secs))
        print("  [%s %d/%d] %s:%d %s: %s%s (%.0f s)" % (
            area, len(entry[2]), count, m.path, m.line, m.kind, outcome[0],
            " by " + outcome[1] if outcome[1] else "", secs), flush=True)


def report(area, drawn, results, texts):
    def rate(rs):
        if not rs:
            return "-"
        k = sum(1 for _, s, _ in rs if s != "survived")
        return "%d/%d (%.0f %%)" % (k, len(rs), 100.0 * k / len(rs))
    b = [r for r in results if r[0].boundary]
    o = [r for r in results if not r[0].boundary]
    killed = sum(1 for _, s, _ in results if s == "killed")
    timeouts = sum(1 for _, s, _ in results if s == "timeout")
    survivors = [m for m, s, _ in results if s == "survived"]
    print("\n== %s: drawn %d, compiled %d, killed %d (%d by timeout), survived %d" % (
        area, drawn, len(results), killed + timeouts, timeouts, len(survivors)))
    print("   kill rate %s; boundary %s; other %s" % (rate(results), rate(b), rate(o)))
    if results:
        print("   %.0f s per compiled mutant" % (sum(s for _, _, s in results) / len(results)))
    for m in survivors:
        print(describe(m, texts))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--area", action="append", metavar="FOLDER[,FOLDER...]",
                    help="folder of product code, e.g. ZIZ_URO/Segmentation; a comma joins folders "
                         "into one area (engine,api); repeat for several areas (default: all product folders)")
    ap.add_argument("--count", type=int, default=20, help="compiled mutants per area (default 20)")
    ap.add_argument("--seed", default="1", help="seed of the draw (default 1)")
    ap.add_argument("--dry-run", action="store_true", help="list the drawn mutants, do not run them")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="parallel build and test jobs")
    ap.add_argument("--timeout", type=float, default=0,
                    help="seconds per test before a mutant counts as caught by timeout "
                         "(default: 4 times the slowest test of the unchanged suite, plus 60)")
    args = ap.parse_args()
    areas = args.area or [",".join(PRODUCT_DIRS)]
    for area in areas:
        for part in area.split(","):
            part = part.strip("/")
            if not any(d == part or d.startswith(part + "/") or part.startswith(d + "/") for d in PRODUCT_DIRS):
                ap.error("%s is not a folder of product code (%s)" % (part, " ".join(PRODUCT_DIRS)))

    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, on_signal)
    scratch = tempfile.mkdtemp(prefix="zor-mutate-")
    tree = os.path.join(scratch, "tree")
    logdir = os.path.join(scratch, "logs")
    os.makedirs(logdir)
    env = dict(os.environ)
    # ccache: paths relative to the copy, so its builds share the cache with
    # the checkout's own build folders.
    env["CCACHE_BASEDIR"] = tree
    runner = Runner(env)
    try:
        t0 = time.time()
        print("mutate: seed %s, %d per area: %s" % (args.seed, args.count, " ".join(areas)))
        print("mutate: copying the checkout to %s" % tree, flush=True)
        copy_tree(tree)
        print("mutate: coverage build, demo and reading tests, updater tests", flush=True)
        covered = covered_lines(runner, tree, args.jobs, os.path.join(logdir, "coverage.log"))
        texts, sources = {}, {}
        for rel in covered:
            with open(os.path.join(tree, rel), encoding="utf-8", errors="surrogateescape") as f:
                texts[rel] = f.read()
            sources[rel] = Source(rel, texts[rel])
        drawn = {area: draw(area, args.seed, covered, sources) for area in areas}
        print("mutate: candidate lines: %s (%.0f s)" % (
            ", ".join("%s %d" % (a, len(d)) for a, d in drawn.items()), time.time() - t0), flush=True)
        if args.dry_run:
            for area in areas:
                print("\n== %s, seed %s: the first %d drawn (a mutant that does not compile is "
                      "replaced by the next one)" % (area, args.seed, args.count))
                for m in drawn[area][:args.count]:
                    print(describe(m, texts))
            return 0
        build = os.path.join(tree, "build")
        log = os.path.join(logdir, "build.log")
        print("mutate: normal build and the unchanged suite", flush=True)
        cmake_configure(runner, tree, build, ["-DCMAKE_BUILD_TYPE=Release"], log)
        if runner.run(["cmake", "--build", build, "-j%d" % args.jobs], tree, log):
            fail("build failed", log)
        slowest, total = baseline(runner, tree, build, args.jobs, os.path.join(logdir, "baseline.log"))
        timeout = args.timeout or int(4 * slowest + 60)
        print("mutate: the unchanged suite takes %.0f s, its slowest test %.0f s; test timeout %d s "
              "(%.0f s so far)" % (total, slowest, timeout, time.time() - t0), flush=True)
        ctx = (runner, tree, build, args.jobs, timeout, texts, logdir)
        done = []
        try:
            for area in areas:
                run_area(area, drawn[area], args.count, ctx, done)
        finally:
            print("\nmutate: seed %s, %.0f s in all" % (args.seed, time.time() - t0))
            for area, n, results in done:
                report(area, n, results, texts)
        return 0
    except Interrupted as e:
        print("\nmutate: stopped (%s)" % e, file=sys.stderr)
        return 130
    finally:
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            signal.signal(sig, signal.SIG_IGN)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
