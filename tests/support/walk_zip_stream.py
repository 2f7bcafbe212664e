#!/usr/bin/python3
"""Reads a ZIP archive front to back as streaming readers do (Java's ZipInputStream,
libarchive): local header, data, data descriptor, next local header, never looking at the
central directory first; then checks the central directory against what the walk found.

Usage: walk_zip_stream.py [--zip64-from N] ARCHIVE
Prints one line per entry: name, whether its local header has a ZIP64 extra field, the width
of its descriptor's sizes (or "none"), its size and compressed size. Ends with a non-zero
status at the first thing such a reader would misread:
- a descriptor whose sizes are not as wide as the readers expect: 64 bits exactly when the
  local header has a ZIP64 extra field (the format's rule; Java since version 21 when both
  sizes there are also marked 0xFFFFFFFF), and for Java before 21 exactly when the data
  passed 0xFFFFFFFF bytes (or reached N, for archives written with the ZIP64 bound lowered to
  N for a test); a ZIP64 entry must satisfy both;
- a CRC or size that differs from the data, or anything other than a local header or the
  central directory after an entry;
- a central directory entry that differs from the walk (name, CRC, sizes, offset), or end
  records that do not point at it.
"""
import struct
import sys
import zlib

LOCAL = 0x04034B50
DESCRIPTOR = 0x08074B50
CENTRAL = 0x02014B50
ZIP64_END = 0x06064B50
ZIP64_LOCATOR = 0x07064B50
END = 0x06054B50
MARK32 = 0xFFFFFFFF
JAVA_ZIP64_FROM = MARK32 + 1
CHUNK = 1 << 20


class Stream:
    """Sequential reads that know their offset, with bytes put back after a deflate stream."""

    def __init__(self, f):
        self.f = f
        self.offset = 0
        self.back = b""

    def read(self, n):
        data = self.back[:n]
        self.back = self.back[n:]
        if len(data) < n:
            data += self.f.read(n - len(data))
        self.offset += len(data)
        return data

    def exact(self, n, what):
        data = self.read(n)
        if len(data) != n:
            fail("archive ends inside %s at offset %d" % (what, self.offset))
        return data

    def unread(self, data):
        self.back = data + self.back
        self.offset -= len(data)


def fail(message):
    sys.exit("walk_zip_stream: " + message)


def zip64_extra(extra):
    """The values of the ZIP64 extra field (8 bytes each), or None when there is none."""
    pos = 0
    while pos + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, pos)
        if tag == 1:
            body = extra[pos + 4:pos + 4 + size]
            return [struct.unpack_from("<Q", body, i)[0] for i in range(0, len(body) - 7, 8)]
        pos += 4 + size
    return None


def inflate_entry(stream, method, compressed_size):
    """Reads an entry's data; answers (crc, size, compressed size). With compressed_size None
    the data's end is where its deflate stream ends, as a streaming reader finds it."""
    crc = 0
    size = 0
    taken = 0
    if method == 0:
        if compressed_size is None:
            fail("stored entry without sizes in its local header")
        while taken < compressed_size:
            data = stream.exact(min(CHUNK, compressed_size - taken), "stored data")
            crc = zlib.crc32(data, crc)
            taken += len(data)
        return crc, taken, taken
    if method != 8:
        fail("compression method %d" % method)
    inflater = zlib.decompressobj(-15)
    while not inflater.eof:
        want = CHUNK if compressed_size is None else min(CHUNK, compressed_size - taken)
        data = stream.read(want) if want > 0 else b""
        if not data:
            fail("deflate data ends early at offset %d" % stream.offset)
        out = inflater.decompress(data)
        crc = zlib.crc32(out, crc)
        size += len(out)
        taken += len(data)
        if inflater.eof and inflater.unused_data:
            stream.unread(inflater.unused_data)
            taken -= len(inflater.unused_data)
    if compressed_size is not None and taken != compressed_size:
        fail("deflate stream takes %d bytes, the local header says %d" % (taken, compressed_size))
    return crc, size, taken


def walk(stream):
    entries = []
    while True:
        at = stream.offset
        signature, = struct.unpack("<I", stream.exact(4, "a signature"))
        if signature == CENTRAL:
            return entries, at
        if signature != LOCAL:
            fail("offset %d: 0x%08x where a local header or the central directory belongs" % (at, signature))
        (version, flags, method, _time, _date, crc, csize32, size32, name_length,
         extra_length) = struct.unpack("<HHHHHIIIHH", stream.exact(26, "a local header"))
        name = stream.exact(name_length, "a name").decode("utf-8", "replace")
        extra = zip64_extra(stream.exact(extra_length, "an extra field"))
        described = flags & 8 != 0
        if extra is not None and len(extra) < 2:
            fail("%s: local ZIP64 extra field without both sizes" % name)
        if extra is not None and version < 45:
            fail("%s: ZIP64 extra field, version %d" % (name, version))
        if described:
            if crc != 0 or (extra is None and (csize32, size32) != (0, 0)):
                fail("%s: a data descriptor follows, yet the local header has CRC or sizes" % name)
            data_crc, size, compressed = inflate_entry(stream, method, None)
            width_format = 8 if extra is not None else 4
            width_java17 = 8 if max(size, compressed) >= JAVA_ZIP64_FROM else 4
            marked = extra is not None and MARK32 in (csize32, size32)
            width_java21 = 8 if marked else width_java17
            if len({width_format, width_java17, width_java21}) != 1:
                fail("%s: descriptor sizes of %d bits by the local header, %d bits for Java before 21, "
                     "%d bits for Java 21 (size %d, compressed %d)"
                     % (name, width_format * 8, width_java17 * 8, width_java21 * 8, size, compressed))
            head = stream.exact(4, "a data descriptor")
            if struct.unpack("<I", head)[0] != DESCRIPTOR:
                stream.unread(head)
            wide = "Q" if width_format == 8 else "I"
            d_crc, d_compressed, d_size = struct.unpack("<I" + wide * 2,
                                                        stream.exact(4 + 2 * width_format, "a data descriptor"))
            if (d_crc, d_compressed, d_size) != (data_crc, compressed, size):
                fail("%s: descriptor says CRC %08x, %d compressed, %d bytes; the data has %08x, %d, %d"
                     % (name, d_crc, d_compressed, d_size, data_crc, compressed, size))
            descriptor = str(width_format * 8)
        else:
            if extra is not None:
                if (csize32, size32) != (MARK32, MARK32):
                    fail("%s: ZIP64 extra field, but sizes not marked in the local header" % name)
                size32, csize32 = extra[0], extra[1]
            data_crc, size, compressed = inflate_entry(stream, method, csize32)
            if (data_crc, size) != (crc, size32):
                fail("%s: local header says CRC %08x, %d bytes; the data has %08x, %d"
                     % (name, crc, size32, data_crc, size))
            descriptor = "none"
        entries.append({"name": name, "offset": at, "crc": data_crc, "size": size, "compressed": compressed})
        print("%s zip64-extra=%s descriptor=%s size=%d compressed=%d"
              % (name, "yes" if extra is not None else "no", descriptor, size, compressed))


def check_directory(stream, entries, directory_offset):
    stream.unread(struct.pack("<I", CENTRAL))
    for entry in entries:
        at = stream.offset
        signature, = struct.unpack("<I", stream.exact(4, "a central header"))
        if signature != CENTRAL:
            fail("central directory has fewer entries than the walk")
        (_made, version, _flags, _method, _time, _date, crc, csize, size, name_length, extra_length,
         comment_length, _disk, _internal, _external, offset) = struct.unpack(
             "<HHHHHHIIIHHHHHII", stream.exact(42, "a central header"))
        name = stream.exact(name_length, "a name").decode("utf-8", "replace")
        values = iter(zip64_extra(stream.exact(extra_length, "an extra field")) or [])
        stream.exact(comment_length, "a comment")
        try:
            size = next(values) if size == MARK32 else size
            csize = next(values) if csize == MARK32 else csize
            offset = next(values) if offset == MARK32 else offset
        except StopIteration:
            fail("%s: central header marks a value the ZIP64 extra field does not hold" % name)
        if MARK32 in (size, csize, offset) and version < 45:
            fail("%s: central header at %d uses ZIP64 with version %d" % (name, at, version))
        found = {"name": name, "offset": offset, "crc": crc, "size": size, "compressed": csize}
        if found != entry:
            fail("central directory has %s, the walk found %s" % (found, entry))
    directory_size = stream.offset - directory_offset
    signature, = struct.unpack("<I", stream.exact(4, "the end records"))
    zip64 = None  # count, directory size and offset from the ZIP64 end record
    if signature == ZIP64_END:
        record = stream.exact(52, "the ZIP64 end record")
        count64, _total, size64, offset64 = struct.unpack_from("<QQQQ", record, 20)
        zip64 = (count64, size64, offset64)
        if struct.unpack("<I", stream.exact(4, "the ZIP64 locator"))[0] != ZIP64_LOCATOR:
            fail("no ZIP64 locator after the ZIP64 end record")
        stream.exact(16, "the ZIP64 locator")
        signature, = struct.unpack("<I", stream.exact(4, "the end record"))
    if signature != END:
        fail("no end record after the central directory")
    _disk, _start, _here, count, size, offset, _comment = struct.unpack(
        "<HHHHIIH", stream.exact(18, "the end record"))
    for value, mark in ((count, 0xFFFF), (size, MARK32), (offset, MARK32)):
        if value == mark and zip64 is None:
            fail("end record marks a value, and there is no ZIP64 end record")
    found = zip64 if zip64 is not None else (count, size, offset)
    if found != (len(entries), directory_size, directory_offset):
        fail("end records: %d entries, directory of %d bytes at %d; the walk found %d, %d at %d"
             % (found + (len(entries), directory_size, directory_offset)))
    if stream.read(1):
        fail("bytes after the end record")


def main(path):
    with open(path, "rb") as f:
        stream = Stream(f)
        entries, directory_offset = walk(stream)
        check_directory(stream, entries, directory_offset)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if arguments[:1] == ["--zip64-from"]:
        JAVA_ZIP64_FROM = int(arguments[1])
        arguments = arguments[2:]
    main(arguments[0])
