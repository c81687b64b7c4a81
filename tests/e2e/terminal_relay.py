"""A slow link between a program on a pseudo-terminal and the user's
terminal, as SSH makes one: the pseudo-terminal's other side is read at
once, as sshd reads it, up to a window of read-ahead (2 MB by default), and
what was read reaches the user's terminal at a set rate. The user's terminal
answers status queries (CSI c) once it has shown everything before them, and
its answers and keys reach the program after a latency.

    relay = Relay(master, rate=20000)
    relay.run_until(lambda: ...)       # moves bytes until the condition holds
    relay.key(b"q")                    # a key typed at the user's end
    relay.shown                        # every byte the user's terminal got
    relay.first_shown_after(b"...", t) # when bytes first reached the user after t
"""
import os
import select
import time

QUERY = b"\x1b[c"
ANSWER = b"\x1b[?62;22c"


class Relay:
    def __init__(self, master, rate, read_ahead=2 << 20, latency=0.05, answers=True):
        self.master, self.rate, self.read_ahead, self.latency, self.answers = master, rate, read_ahead, latency, answers
        self.queued = bytearray()          # read from the pseudo-terminal, not yet shown
        self.shown = bytearray()           # shown at the user's end
        self.shown_at = []                 # (time, length of shown then), one for each delivery
        self.to_program = []               # (when, bytes) for the program's keyboard
        self.started = self.last = time.monotonic()
        self.budget = 0.0
        self.scanned = 0
        self.closed = False

    def key(self, data):
        self.to_program.append((time.monotonic() + self.latency, data))

    def step(self, timeout=0.005):
        now = time.monotonic()
        if self.closed:
            time.sleep(timeout)
        else:
            want = len(self.queued) < self.read_ahead
            ready, _, _ = select.select([self.master] if want else [], [], [], timeout)
            if ready:
                try:
                    chunk = os.read(self.master, min(1 << 16, self.read_ahead - len(self.queued)))
                except OSError:
                    chunk = b""
                if chunk:
                    self.queued += chunk
                else:
                    self.closed = True
        now = time.monotonic()
        self.budget = min(self.budget + (now - self.last) * self.rate, max(self.rate * 0.05, 1))
        self.last = now
        count = min(int(self.budget), len(self.queued))
        if count > 0:
            self.shown += self.queued[:count]
            del self.queued[:count]
            self.budget -= count
            self.shown_at.append((now, len(self.shown)))
            if self.answers:
                while (found := self.shown.find(QUERY, self.scanned)) >= 0:
                    self.scanned = found + len(QUERY)
                    self.to_program.append((now + self.latency, ANSWER))
                self.scanned = max(self.scanned, len(self.shown) - len(QUERY) + 1)
        still = []
        for when, data in self.to_program:
            if when <= now and not self.closed:
                try:
                    os.write(self.master, data)
                except OSError:
                    pass
            elif when > now:
                still.append((when, data))
        self.to_program = still

    def run_until(self, condition, timeout):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                return False
            self.step()
        return True

    def run_for(self, seconds):
        self.run_until(lambda: False, seconds)

    def first_shown_after(self, data, after):
        """When data was first wholly shown at the user's end, after the time after; None if not."""
        earlier = next((length for when, length in reversed(self.shown_at) if when < after), 0)
        found = self.shown.find(data, max(0, earlier - len(data)))
        if found < 0:
            return None
        end = found + len(data)
        return next(when for when, length in self.shown_at if length >= end)
