#!/usr/bin/python3
"""Bridge and start-up timings of the real program under Xvfb, through the end-to-end harness.

    /usr/bin/python3 bench/bridge_bench.py [ROUNDS]      (VEXMAR_E2E_BINARY picks the program)

Prints: time from launch to a page whose bridge answers, and the mean round trip of an
application command (parse_file on a small file) and of a plugin operation (store get),
each measured from the page, so the figures include the web process, the bridge, the worker
thread and the reply on the main thread.
"""

import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

import conftest  # noqa: E402
import harness  # noqa: E402

ROUND_TRIPS = """
const [rounds, path, done] = arguments;
const bridge = window.__VEXMAR__;
(async () => {
  const rid = await bridge.invoke("plugin:store|load", { path: "bench.json", options: {} });
  let start = performance.now();
  for (let i = 0; i < rounds; i++) await bridge.invoke("parse_file", { path });
  const command = (performance.now() - start) / rounds;
  start = performance.now();
  for (let i = 0; i < rounds; i++) await bridge.invoke("plugin:store|get", { rid, key: "k" });
  const plugin = (performance.now() - start) / rounds;
  done([command, plugin]);
})().catch((e) => done(String(e)));
"""


def main() -> None:
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    display = conftest.x_display.__wrapped__()  # the session fixture's generator
    next(display)
    try:
        with tempfile.TemporaryDirectory() as root:
            home = conftest.AppHome(Path(root))
            data = home.files / "small.csv"
            data.write_text("a,b,c\n1,2,3\n4,5,6\n")
            dog = conftest.Watchdog(300)
            started = time.monotonic()
            session = conftest.DriverSession(home, dog)
            ready = time.monotonic() - started
            session.driver.set_script_timeout(300)
            command, plugin = session.driver.execute_async_script(ROUND_TRIPS, rounds, str(data))
            session.close()
            dog.cancel()
        print(f"launch to bridge ready (WebDriver session included): {ready * 1000:.0f} ms")
        print(f"parse_file round trip, mean of {rounds}: {command:.2f} ms")
        print(f"plugin:store|get round trip, mean of {rounds}: {plugin:.2f} ms")
    finally:
        next(display, None)


if __name__ == "__main__":
    main()
