#!/usr/bin/python3
"""Reads mails as a mail program does, with Python's `email` package and its
default policy, for the mailer's tests.

    read_mail.py FILE...

For every file it writes fields as `NAME LENGTH\\n<LENGTH bytes>\\n`, in this
order: file, subject, from_name, to_name, to_name_rfc2047, to_address, text,
attachment_name, attachment (the decoded bytes), problems. `to_name_rfc2047`
is the display name decoded by the older `email.header` functions, which drop
the blank between two encoded words as RFC 2047 says (the default policy
keeps one in a display name). `problems` lists, one per line,
what a strict reader would trip over: a header line over 78 characters, an
encoded word over 75 characters or one that does not decode to UTF-8 on its
own, a defect the parser noticed, a line of the raw mail that is "." alone
or starts with "From ".
"""
import email
import email.header
import email.policy
import re
import sys

ENCODED_WORD = re.compile(rb"=\?[^?\s]+\?[QqBb]\?[^?\s]*\?=")


def problems_of(raw, message):
    problems = []
    # A local delivery may have turned CRLF into LF.
    head, body = re.split(rb"\r?\n\r?\n", raw, maxsplit=1)
    for line in re.split(rb"\r?\n", head):
        if len(line) > 78:
            problems.append("header line of %d characters: %r" % (len(line), line))
        for word in ENCODED_WORD.findall(line):
            if len(word) > 75:
                problems.append("encoded word of %d characters: %r" % (len(word), word))
            try:
                for data, charset in email.header.decode_header(word.decode("ascii")):
                    data.decode(charset or "ascii", errors="strict")
            except Exception as error:  # any failure is what the test reports
                problems.append("word %r does not decode alone: %s" % (word, error))
    for line in re.split(rb"\r?\n", body):
        if line == b"." or line.startswith(b"From "):
            problems.append("body line %r" % line)
    for part in message.walk():
        for defect in part.defects:
            problems.append("defect: %s" % type(defect).__name__)
        for name in ("Subject", "From", "To"):
            header = part.get(name)
            for defect in getattr(header, "defects", ()):
                problems.append("defect in %s: %s" % (name, defect))
    return problems


def rfc2047_name(raw):
    """The display name of the To line, decoded word by word."""
    head = re.split(rb"\r?\n\r?\n", raw, maxsplit=1)[0].decode("ascii")
    to = re.search(r"^To:([^\r\n]*(?:\r?\n[ \t][^\r\n]*)*)", head, re.MULTILINE).group(1)
    phrase = re.sub(r"\r?\n([ \t])", r"\1", to).rpartition("<")[0].strip()
    if phrase.startswith('"') and phrase.endswith('"'):
        return re.sub(r"\\(.)", r"\1", phrase[1:-1])
    return str(email.header.make_header(email.header.decode_header(phrase)))


def fields_of(path):
    with open(path, "rb") as file:
        raw = file.read()
    message = email.message_from_bytes(raw, policy=email.policy.default)
    sender = message["From"].addresses[0] if message["From"] else None
    recipient = message["To"].addresses[0] if message["To"] else None
    body = message.get_body(preferencelist=("plain",))
    attachments = list(message.iter_attachments())
    attachment = attachments[0] if attachments else None
    return [
        ("file", path.encode()),
        ("subject", str(message["Subject"] or "").encode()),
        ("from_name", (sender.display_name if sender else "").encode()),
        ("to_name", (recipient.display_name if recipient else "").encode()),
        ("to_name_rfc2047", rfc2047_name(raw).encode()),
        ("to_address", (recipient.addr_spec if recipient else "").encode()),
        ("text", body.get_content().encode() if body else b""),
        ("attachment_name", (attachment.get_filename() or "").encode() if attachment else b""),
        ("attachment", attachment.get_payload(decode=True) if attachment else b""),
        ("problems", "\n".join(problems_of(raw, message)).encode()),
    ]


def main():
    out = sys.stdout.buffer
    for path in sys.argv[1:]:
        for name, value in fields_of(path):
            out.write(b"%s %d\n" % (name.encode(), len(value)) + value + b"\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
