#!/usr/bin/env python3
"""Writes an executable's map file: its public and static function symbols by
load segment and offset, in the layout the crash report reads (core/mapfile.cpp).

usage: write_map_file.py EXECUTABLE OUTPUT [LINKER_MAP]

Segments are the executable's PT_LOAD program headers numbered from 1, and
offsets count from the segment's start, as the crash report's fault
addresses do. Symbols come from the ELF symbol table; the object file of
each symbol comes from the linker's map (-Map) when one is given.
"""
import bisect
import os
import re
import struct
import sys

PT_LOAD = 1
SHT_SYMTAB = 2
STT_FUNC = 2
STB_LOCAL = 0


def read_elf(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise SystemExit("write_map_file: %s is not a 64-bit little-endian ELF file" % path)
    (e_phoff, e_shoff) = struct.unpack_from("<QQ", data, 0x20)
    (e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx) = struct.unpack_from("<HHHHH", data, 0x36)
    loads = []
    for i in range(e_phnum):
        (p_type, _flags, _off, p_vaddr, _paddr, _filesz, p_memsz, _align) = struct.unpack_from(
            "<IIQQQQQQ", data, e_phoff + i * e_phentsize)
        if p_type == PT_LOAD:
            loads.append((p_vaddr, p_memsz))
    sections = []
    for i in range(e_shnum):
        sections.append(struct.unpack_from("<IIQQQQIIQQ", data, e_shoff + i * e_shentsize))
    symbols = []
    for sh in sections:
        (_name, sh_type, _flags, _addr, sh_offset, sh_size, sh_link, _info, _align, sh_entsize) = sh
        if sh_type != SHT_SYMTAB or sh_entsize == 0:
            continue
        strtab = sections[sh_link]
        str_off, str_size = strtab[4], strtab[5]
        for j in range(sh_size // sh_entsize):
            (st_name, st_info, _other, st_shndx, st_value, _size) = struct.unpack_from(
                "<IBBHQQ", data, sh_offset + j * sh_entsize)
            kind = st_info & 0xF
            bind = st_info >> 4
            # Only functions: the reader keeps the flagged (function) lines alone, so a data
            # symbol's line would be read at every start-up only to be dropped.
            if kind != STT_FUNC or st_shndx == 0 or st_value == 0:
                continue
            end = data.index(b"\0", str_off + st_name, str_off + str_size)
            name = data[str_off + st_name:end].decode("utf-8", "replace")
            if not name or any(c.isspace() for c in name):
                continue
            symbols.append((st_value, name, kind == STT_FUNC, bind == STB_LOCAL))
    return loads, symbols


SECTION_ONE_LINE = re.compile(r"^ (\.\S+)\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
SECTION_NAME_ONLY = re.compile(r"^ (\.\S+)\s*$")
SECTION_SECOND_LINE = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")


def object_name(text):
    # "path/libx.a(member.o)" -> "libx.a:member.o"; "path/obj.o" -> "obj.o"
    text = text.strip()
    m = re.match(r"^(.*)\((.*)\)$", text)
    if m:
        return "%s:%s" % (os.path.basename(m.group(1)), m.group(2))
    return os.path.basename(text)


# Sections that are not loaded: the map gives them offsets within their own
# section, which would read as addresses inside the program.
UNLOADED_SECTIONS = (".debug", ".comment", ".stab", ".gnu.build.attributes", ".note.GNU-stack")


def loaded_section(name):
    return not name.startswith(UNLOADED_SECTIONS)


def read_linker_map(path):
    """Input sections of the loaded image as (start, end, object), sorted by start."""
    ranges = []
    pending = None
    try:
        with open(path, "r", errors="replace") as f:
            for line in f:
                line = line.rstrip("\n")
                if pending is not None:
                    m = SECTION_SECOND_LINE.match(line)
                    section = pending
                    pending = None
                    if m:
                        start, size = int(m.group(1), 16), int(m.group(2), 16)
                        if start and size and loaded_section(section):
                            ranges.append((start, start + size, object_name(m.group(3))))
                        continue
                m = SECTION_ONE_LINE.match(line)
                if m:
                    start, size = int(m.group(2), 16), int(m.group(3), 16)
                    if start and size and loaded_section(m.group(1)):
                        ranges.append((start, start + size, object_name(m.group(4))))
                    continue
                m = SECTION_NAME_ONLY.match(line)
                if m:
                    pending = m.group(1)
    except OSError:
        return []
    ranges.sort()
    return ranges


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    exe, output = sys.argv[1], sys.argv[2]
    loads, symbols = read_elf(exe)
    ranges = read_linker_map(sys.argv[3]) if len(sys.argv) > 3 else []
    starts = [r[0] for r in ranges]

    def locate(value):
        for index, (vaddr, memsz) in enumerate(loads):
            if vaddr <= value < vaddr + memsz:
                return index + 1, value - vaddr
        return None

    def owner(value):
        i = bisect.bisect_right(starts, value) - 1
        if i >= 0 and value < ranges[i][1]:
            return ranges[i][2]
        return "<unknown>"

    publics = []
    statics = []
    for value, name, is_function, is_local in symbols:
        where = locate(value)
        if where is None or where[1] > 0xFFFFFFFF or where[0] > 0xFFFF:
            continue
        entry = (where[0], where[1], name, value, is_function, owner(value))
        (statics if is_local else publics).append(entry)
    publics.sort()
    statics.sort()

    def line(entry):
        segment, offset, name, value, is_function, obj = entry
        flag = "f" if is_function else " "
        return " %04X:%08X       %-26s %016X %s   %s\n" % (segment, offset, name, value, flag, obj)

    tmp = output + ".tmp"
    with open(tmp, "w") as out:
        out.write(" %s\n\n" % os.path.splitext(os.path.basename(exe))[0])
        out.write(" Preferred load address is 0000000000000000\n\n")
        out.write(" Start         Length     Name                   Class\n")
        for index, (vaddr, memsz) in enumerate(loads):
            out.write(" %04X:%08X %08XH LOAD%-18d DATA\n" % (index + 1, 0, memsz & 0xFFFFFFFF, index + 1))
        out.write("\n  Address         Publics by Value              Rva+Base         Lib:Object\n\n")
        for entry in publics:
            out.write(line(entry))
        out.write("\n entry point at        0000:00000000\n\n Static symbols\n\n")
        for entry in statics:
            out.write(line(entry))
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
