#!/usr/bin/python3
"""A mail server for the mailer's tests, on 127.0.0.1 only.

    smtp_listener.py OUTDIR [--answers 451,250,...]

Prints the port it listens on (one line), then serves until terminated.
Every accepted mail becomes OUTDIR/NNNN.eml (written aside, then renamed),
its envelope recipients OUTDIR/NNNN.rcpt. --answers gives the reply code to
each DATA in turn (4xx temporary, 5xx permanent refusal); after the list, or
without it, every mail is accepted with 250.
"""
import argparse
import asyncio
import itertools
import os
import sys

from aiosmtpd.smtp import SMTP


class Handler:
    def __init__(self, outdir, answers):
        self.outdir = outdir
        self.answers = list(answers)
        self.counter = itertools.count(1)

    async def handle_DATA(self, server, session, envelope):
        if self.answers:
            code = self.answers.pop(0)
            if not code.startswith("2"):
                text = "try again later" if code.startswith("4") else "mailbox unavailable"
                return f"{code} {text}"
        number = next(self.counter)
        path = os.path.join(self.outdir, f"{number:04d}")
        with open(path + ".rcpt.part", "w") as out:
            out.write("\n".join(envelope.rcpt_tos) + "\n")
        os.rename(path + ".rcpt.part", path + ".rcpt")
        with open(path + ".eml.part", "wb") as out:
            out.write(envelope.original_content)
        os.rename(path + ".eml.part", path + ".eml")
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--answers", default="")
    args = parser.parse_args()
    answers = [a for a in args.answers.split(",") if a]
    handler = Handler(args.outdir, answers)
    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(lambda: SMTP(handler, hostname="localhost"), "127.0.0.1", 0))
    print(server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
