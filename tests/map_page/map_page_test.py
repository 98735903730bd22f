#!/usr/bin/python3
"""teskdb map's page in a real browser: headless Chromium, driven by Selenium, with
the network switched off. On a fresh sample installation the test makes the worked
example's export (three new airports), an export whose KSEA has lost its
longitude's sign, and takes the sample's waypoint export; it maps them and checks
that the page loads with no console error and no network request, that the
legend's counts are those of diff --format json, that clicking a new record shows its key, that a search
centres the map on its key, that zooming in changes the scale bar, and that the
flipped longitude shows as a line across the map. Hovering and dragging are tried
too. It prints the time to the first
view and writes screenshots of the first views into the log folder.

It exits with 77 (CTest's skip) and says why where Chromium, its driver or Selenium
is missing. Run it with the system's Python, which sees Debian's python3 packages:

    /usr/bin/python3 map_page_test.py --teskdb T --make-sample M --log-folder L
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"

NEW_AIRPORTS = (
    "akey,actr,asta,alat,alon,afaa,aica,aiat,anam,amun,acnm,arnm,aelv,asiz,asch,arwy\n"
    "ZNO1,NO,46,218340.5,18230.25,,ZNO1,,Fjellvik Airport,Fjellvik,Norway,Vestland,112,1,0,1\n"
    'ZNO2,NO,46,219012.75,19501.5,,ZNO2,,"Haugsund, Nordre",Haugsund,Norway,Vestland,38,1,1,1\n'
    "ZFR1,FR,BRE,173520,-12960,,ZFR1,,Aérodrome de Pen Ar Bed,Brest,France,Bretagne,325,2,1,2\n"
)
KINDS = ["new", "changed", "the same", "ignored"]

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def run(args, cwd):
    result = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    return result


def diff_counts(teskdb, install, work, dex):
    """diff's counts of `dex`, as its --format json gives them, named as the legend
    names them."""
    result = run([teskdb, "--install", install, "diff", "--format", "json", "--stat", dex], work)
    if result.returncode not in (0, 1):
        raise SystemExit("diff --format json %s: %s%s" % (dex, result.stdout, result.stderr))
    counts = json.loads(result.stdout)
    if "refused" in counts:
        raise SystemExit("diff %s: TESKAR would refuse it: %s" % (dex, counts["refused"]))
    return {"new": counts["new"], "changed": counts["changed"], "the same": counts["same"],
            "ignored": counts["ignored"], "moved far": counts["movedFar"],
            "impossible": counts["impossible"]}


def make_exports(teskdb, install, work):
    def teskdb_ok(*args):
        result = run([teskdb, "--install", install] + list(args), work)
        if result.returncode != 0:
            raise SystemExit("teskdb %s: %s%s" % (" ".join(args), result.stdout, result.stderr))
        return result.stdout

    with open(os.path.join(work, "new-airports.csv"), "w", encoding="utf-8") as f:
        f.write(NEW_AIRPORTS)
    teskdb_ok("make-dex", "airport", "new-airports.csv", "-o", "new-airports.dex")
    # KSEA with its longitude's sign lost: Seattle lands in China.
    dumped = teskdb_ok("dump", "airport", "--key", "KSEA")
    header, row = dumped.strip().splitlines()
    values = row.split(",")
    alon = header.split(",").index("alon")
    values[alon] = values[alon].lstrip("-")
    # And a new airport whose latitude is not a number (given in hex, as make-dex takes
    # it): counted as impossible, and not drawn.
    bad = list(values)
    bad[0] = "ZZB1"
    bad[header.split(",").index("alat")] = "0x000000000000f87f"
    with open(os.path.join(work, "flipped.csv"), "w", encoding="utf-8") as f:
        f.write(header + "\n" + ",".join(values) + "\n" + ",".join(bad) + "\n")
    teskdb_ok("make-dex", "airport", "flipped.csv", "-o", "flipped.dex")
    shutil.copy(os.path.join(install, "exports", "waypoint.dex"), os.path.join(work, "waypoint.dex"))
    return ["new-airports.dex", "flipped.dex", "waypoint.dex"]


def browser(log_folder):
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service

    options = Options()
    options.binary_location = CHROMIUM
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,800",
                     "--disable-dev-shm-usage", "--no-first-run", "--disable-extensions",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--proxy-server=127.0.0.1:9",
                     "--host-resolver-rules=MAP * ~NOTFOUND"]:
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    service = Service(DRIVER, log_output=os.path.join(log_folder, "chromedriver.log"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_network_conditions(offline=True, latency=0, download_throughput=0,
                                  upload_throughput=0)
    return driver


def open_page(driver, page):
    from selenium.webdriver.support.ui import WebDriverWait

    driver.get_log("performance")  # what came before this page
    driver.get("file://" + page)
    WebDriverWait(driver, 30).until(
        lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    requests = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            requests.append(message["params"]["request"]["url"])
    return requests


def click_at(driver, canvas, x, y):
    from selenium.webdriver.common.action_chains import ActionChains

    rect = driver.execute_script(
        "const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height];",
        canvas)
    # Offsets count from the element's centre.
    ActionChains(driver).move_to_element_with_offset(
        canvas, int(round(x - rect[2] / 2)), int(round(y - rect[3] / 2))).click().perform()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--teskdb", required=True)
    parser.add_argument("--make-sample", required=True)
    parser.add_argument("--log-folder", required=True)
    parser.add_argument("--picture", help="also write the worked example's first view here")
    args = parser.parse_args()
    args.teskdb = os.path.abspath(args.teskdb)
    args.make_sample = os.path.abspath(args.make_sample)
    args.log_folder = os.path.abspath(args.log_folder)

    for path, package in ((CHROMIUM, "chromium"), (DRIVER, "chromium-driver")):
        if not os.access(path, os.X_OK):
            print("SKIP: %s is missing (Debian package %s)" % (path, package))
            return SKIP
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("SKIP: Selenium is missing (Debian package python3-selenium; run with /usr/bin/python3)")
        return SKIP

    os.makedirs(args.log_folder, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="map-page-test-") as top:
        install = os.path.join(top, "install")
        work = os.path.join(top, "work")
        os.makedirs(work)
        made = run([args.make_sample, install], top)
        if made.returncode != 0:
            raise SystemExit("make_sample: " + made.stderr)
        exports = make_exports(args.teskdb, install, work)

        result = run([args.teskdb, "--install", install, "map", "--dex", exports[0], "-o",
                      "example.html"], work)
        check(result.returncode == 0, "map of the worked example: " + result.stderr.strip())
        dexes = []
        for dex in exports:
            dexes += ["--dex", dex]
        result = run([args.teskdb, "--install", install, "map"] + dexes + ["-o", "map.html"], work)
        check(result.returncode == 0, "map of three exports: " + result.stderr.strip())
        if failures:
            return 1

        driver = browser(args.log_folder)
        try:
            # The worked example: its first view, for the log (and the docs).
            requests = open_page(driver, os.path.join(work, "example.html"))
            driver.save_screenshot(os.path.join(args.log_folder, "map-worked-example.png"))
            if args.picture:
                shutil.copy(os.path.join(args.log_folder, "map-worked-example.png"), args.picture)

            requests = open_page(driver, os.path.join(work, "map.html"))
            first = driver.execute_script("return window.teskdbMap.firstViewMs")
            print("time to the first view: %.0f ms (headless Chromium, %d bytes)"
                  % (first, os.path.getsize(os.path.join(work, "map.html"))))
            driver.save_screenshot(os.path.join(args.log_folder, "map-first-view.png"))
            outside = [u for u in requests if not u.startswith("file://")
                       and not u.startswith("data:") and not u.startswith("blob:")]
            check(not outside, "no request beyond the page itself: %s" % outside)
            errors = [e for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
            check(not errors, "no console error or warning: %s" % errors)

            for dex in exports:
                want = diff_counts(args.teskdb, install, work, dex)
                shown = driver.execute_script(
                    "const s = Array.from(document.querySelectorAll('#legend .export'))"
                    ".find(e => e.dataset.file === arguments[0]);"
                    "if (!s) return null; const c = {};"
                    "s.querySelectorAll('li[data-kind]').forEach(li => "
                    "{ c[li.dataset.kind] = Number(li.dataset.count); }); return c;", dex)
                check(shown is not None and all(shown.get(k, 0) == want[k] for k in want),
                      "the legend's counts of %s are those of diff --format json: %s against %s"
                      % (dex, shown, want))

            # The sign-flipped longitude: a line from Seattle to China, across the map.
            lines = driver.execute_script("return window.teskdbMap.lines()")
            flipped = [line for line in lines if line["key"] == "KSEA"]
            check(len(flipped) == 1 and abs(flipped[0]["to"]["x"] - flipped[0]["from"]["x"])
                  > 0.4 * flipped[0]["width"],
                  "KSEA's flipped longitude shows as a line across the map: %s" % flipped)

            canvas = driver.find_element("id", "view")
            point = driver.execute_script("return window.teskdbMap.pointOf('ZFR1')")
            check(point is not None, "the new record ZFR1 is drawn")
            if point is not None:
                click_at(driver, canvas, point["x"], point["y"])
                details = driver.find_element("css selector", "#details h2").text
                check(details == "ZFR1", "clicking the new record ZFR1 shows its key: %r" % details)

            # Hovering shows a record's key and fields too; dragging pans.
            point = driver.execute_script("return window.teskdbMap.pointOf('ZNO1')")
            from selenium.webdriver.common.action_chains import ActionChains
            rect = driver.execute_script(
                "const r = arguments[0].getBoundingClientRect(); return [r.width, r.height];", canvas)
            ActionChains(driver).move_to_element_with_offset(
                canvas, int(round(point["x"] - rect[0] / 2)),
                int(round(point["y"] - rect[1] / 2))).perform()
            tip = driver.find_element("id", "tip").text
            details = driver.find_element("id", "details").text
            check(tip.startswith("ZNO1") and "Fjellvik Airport" in details,
                  "hovering over ZNO1 shows its key and fields: %r, %r" % (tip, details[:60]))
            view = driver.execute_script("return window.teskdbMap.view()")
            ActionChains(driver).move_to_element_with_offset(canvas, 0, 100).click_and_hold() \
                .move_by_offset(60, 0).move_by_offset(60, 0).release().perform()
            moved = driver.execute_script("return window.teskdbMap.view()")
            check(moved["lon"] < view["lon"] and abs(moved["lat"] - view["lat"]) < 1e-9,
                  "dragging to the right pans the map west: %s -> %s" % (view, moved))

            before = driver.execute_script("return window.teskdbMap.scaleText()")
            driver.find_element("id", "zoom-in").click()
            driver.find_element("id", "zoom-in").click()
            after = driver.execute_script("return window.teskdbMap.scaleText()")
            check(before != after, "zooming in changes the scale bar: %s -> %s" % (before, after))
            canvas.send_keys("+")
            keyed = driver.execute_script("return window.teskdbMap.scaleText()")
            check(keyed != after, "the + key zooms in too: %s -> %s" % (after, keyed))

            box = driver.find_element("id", "search")
            box.clear()
            box.send_keys("ZNO2\n")
            view = driver.execute_script("return window.teskdbMap.view()")
            check(abs(view["lat"] - 219012.75 / 3600) < 1e-4 and abs(view["lon"] - 19501.5 / 3600)
                  < 1e-4, "a search for ZNO2 centres the map on it: %s" % view)
            details = driver.find_element("css selector", "#details h2").text
            check(details == "ZNO2", "the search shows ZNO2's details: %r" % details)
            errors = [e for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
            check(not errors, "still no console error after using the page: %s" % errors)
        finally:
            driver.quit()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
