#!/usr/bin/python3
"""The time from opening a teskdb map page to its first view, in headless Chromium with
the network off: map_first_view.py PAGE. Prints one line; exits 0 with a note where
Chromium, its driver or Selenium is missing."""

import os
import sys

if not (os.access("/usr/bin/chromium", os.X_OK) and os.access("/usr/bin/chromedriver", os.X_OK)):
    print("  first view: Chromium is not installed (Debian chromium, chromium-driver)")
    sys.exit(0)
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("  first view: Selenium is not installed (Debian python3-selenium)")
    sys.exit(0)

options = Options()
options.binary_location = "/usr/bin/chromium"
for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,800",
                 "--disable-dev-shm-usage", "--proxy-server=127.0.0.1:9"]:
    options.add_argument(argument)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    driver.set_network_conditions(offline=True, latency=0, download_throughput=0,
                                  upload_throughput=0)
    best = None
    for _ in range(3):
        driver.get("file://" + os.path.abspath(sys.argv[1]))
        WebDriverWait(driver, 60).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        ms = driver.execute_script("return window.teskdbMap.firstViewMs")
        best = ms if best is None else min(best, ms)
    print("  first view (Chromium)     %9.0f ms   fastest of 3" % best)
finally:
    driver.quit()
