"""Keeps the configuration keys and their documents together.

The keys are the rows of src/config/config_keys.hpp, read from its tables: a
section's rows are the KeyRow array its Section names. Each key must be a row
of the administrator's guide's table of keys and have a tagged paragraph in
its section's manual page, and neither may name a key that the code does not
read; the example configuration names every key."""

import os
import re
import unittest

from e2e_support import ROOT

CONFIG_KEYS = os.path.join(ROOT, "src", "config", "config_keys.hpp")
GUIDE = os.path.join(ROOT, "docs", "guide.md")
EXAMPLE = os.path.join(ROOT, "contrib", "config.yaml.example")
# Each section's manual page, and the part of it that documents the keys:
# (request, title) of the heading it begins with.
MANUAL = {
    "bot": ("vertretungsbot.1", (".SH", "FILES")),
    "import": ("vertretungsbot-import.1", (".SH", "CONFIGURATION")),
    "post_plan": ("vertretungsbot-post-plan.1", (".SS", "Configuration")),
}


def read(path) -> str:
    with open(path, encoding="utf-8") as f:
        return f.read()


def key_tables(source: str) -> dict:
    """Section name -> its keys in order, from the root table's SectionKey
    rows, their Section constants and those constants' KeyRow arrays."""
    arrays = {name: body for name, body in
              re.findall(r"KeyRow (k\w+)\[\] = \{(.*?)\n\};", source, re.S)}
    sections = dict(re.findall(r"Section (k\w+)\{(k\w+),", source))
    # A row is a maker call whose first argument is the key's text.
    row_key = re.compile(r"\b[A-Z]\w*(?:<[^<>(){};]*>)?\(\s*\"(\w+)\"")
    root = re.findall(r"SectionKey\(\s*\"(\w+)\",\s*(k\w+)", arrays.get("kRootKeys", ""))
    return {name: row_key.findall(arrays.get(sections.get(constant, ""), ""))
            for name, constant in root}


def manual_part(text: str, heading) -> str:
    """The lines from a heading up to the next heading of its level or above."""
    request, title = heading
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines)
                 if re.fullmatch(rf"{re.escape(request)} \"?{title}\"?", line))
    stop = ("^\\.SH " if request == ".SH" else "^\\.S[HS] ")
    end = next((i for i in range(start + 1, len(lines)) if re.match(stop, lines[i])),
               len(lines))
    return "\n".join(lines[start:end])


def tagged_keys(part: str) -> set:
    """The bold words of each .TP paragraph's tag: `.B room_id`,
    `.BR user ", " password` (the quoted roman text left out)."""
    tags = re.findall(r"^\.TP\n\.B[RI]? (.*)$", part, re.M)
    return {word for tag in tags for word in
            re.findall(r"(?<![\w\\-])[a-z][a-z_]*(?![\w-])", re.sub(r'"[^"]*"', " ", tag))}


class ConfigurationKeysTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keys = key_tables(read(CONFIG_KEYS))

    def test_the_key_tables_are_read(self):
        self.assertEqual(sorted(self.keys), sorted(MANUAL),
                         "the root table's sections, each with a manual page")
        for section, keys in self.keys.items():
            with self.subTest(section):
                self.assertNotEqual(keys, [], f"no rows found for {section} in config_keys.hpp")
                self.assertEqual(len(keys), len(set(keys)))

    def test_the_guide_has_a_row_for_every_key(self):
        rows = re.findall(r"^\| `(\w+)\.(\w+)` \|", read(GUIDE), re.M)
        self.assertEqual(sorted(rows),
                         sorted((section, key) for section, keys in self.keys.items()
                                for key in keys))

    def test_every_key_has_its_paragraph_in_its_manual_page(self):
        for section, (page, heading) in MANUAL.items():
            with self.subTest(page=page):
                part = manual_part(read(os.path.join(ROOT, "docs", page)), heading)
                self.assertEqual(sorted(tagged_keys(part)), sorted(self.keys[section]))

    def test_the_example_configuration_names_every_key(self):
        text = read(EXAMPLE)
        for section, keys in self.keys.items():
            # The section's lines, commented or not, up to the next section.
            match = re.search(rf"^#? ?{section}:\n((?:#?  .*\n|#\n)*)", text, re.M)
            with self.subTest(section):
                self.assertIsNotNone(match, f"{section}: is not in {EXAMPLE}")
                named = set(re.findall(r"^#?(?:   |  )(?:# )?(\w+):", match.group(1), re.M))
                self.assertLessEqual(set(keys), named)


if __name__ == "__main__":
    unittest.main()
