#!/usr/bin/env python3
"""The worksheet page in a real browser: headless Chromium driven by Selenium.

A teacher's way through the page, by keyboard alone: the options typed into
the form (a refused character shows the form's message), the preview that
follows each change, new problems, the PDF downloaded and compared with the
one `tallora print` writes for the command the page shows, a sheet printed
to a queue of a cupsd of the test's own, a URL with a bad value, and the
page on a phone-sized screen. Exits 77 (skipped) without a browser.
"""

import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(77)

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WAIT = 60  # seconds for anything the page does; a loaded machine is slow

# 2026-01-01 00:00:00 UTC: the server and tallora print date their PDFs alike.
FROZEN_MOMENT = "2026-01-01 00:00:00"
FROZEN_EPOCH = "1767225600"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def frozen_clock(faketime):
    asan = os.environ.get("ASAN_OPTIONS", "")
    asan = (asan + ":" if asan else "") + "verify_asan_link_order=0:detect_leaks=0"
    return {
        "LD_PRELOAD": faketime,
        "FAKETIME": FROZEN_MOMENT,
        "DONT_FAKE_MONOTONIC": "1",
        "FAKETIME_DONT_FAKE_MONOTONIC": "1",
        "ASAN_OPTIONS": asan,
        "SOURCE_DATE_EPOCH": FROZEN_EPOCH,
        "TZ": "UTC",
    }


def start_browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1200,1000"):
        options.add_argument(flag)
    options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="tallora-chromium-"))
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
    })
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def wait(driver, what, condition):
    # The page replaces the preview's pictures as they come: one looked at
    # while it goes is no failure, only a reason to look again.
    try:
        return WebDriverWait(driver, WAIT,
                             ignored_exceptions=(NoSuchElementException, StaleElementReferenceException)).until(
                                 lambda d: condition(d))
    except Exception as error:
        raise Failure("waited in vain for %s (%s: %s)" % (what, type(error).__name__, error)) from error


def press(driver, *keys):
    ActionChains(driver).send_keys(*keys).perform()


def focused_id(driver):
    return driver.switch_to.active_element.get_attribute("id")


def tab_to(driver, element_id):
    """Tabs through the page, as a keyboard user does, until `element_id` has the focus."""
    for _ in range(40):
        if focused_id(driver) == element_id:
            return
        press(driver, Keys.TAB)
    raise Failure("Tab never reached #" + element_id)


def preview_loaded(driver):
    """The labels of the preview's pictures once every one has loaded, else None."""
    if driver.find_element(By.ID, "preview").get_attribute("aria-busy") != "false":
        return None
    pictures = driver.find_elements(By.CSS_SELECTOR, "#preview img")
    labels = []
    for picture in pictures:
        if not driver.execute_script("return arguments[0].complete && arguments[0].naturalWidth > 0", picture):
            return None
        labels.append(picture.get_attribute("alt"))
    return labels or None


def text(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def run(arguments, driver, port, cups_socket, workdir, downloads):
    base = "http://127.0.0.1:%d/" % port
    steps = []

    # The page picks a seed and puts it in the URL; the preview shows the
    # one page and the answer key of the form's defaults.
    driver.get(base)
    labels = wait(driver, "the first preview", preview_loaded)
    check(labels == ["Page 1 of 1", "Answer key"], "first preview: %r" % labels)
    check("seed=" in driver.current_url, "the URL names no seed: " + driver.current_url)
    first_seed = text(driver, "seed")
    check(first_seed.isdigit(), "seed shown: %r" % first_seed)
    steps.append("the page opens with a seed in its URL and a preview of page and answer key")

    # Every option has a label a screen reader reads; status and messages
    # are announced.
    for field in driver.find_elements(By.CSS_SELECTOR, "input"):
        field_id = field.get_attribute("id")
        labels_for = driver.find_elements(By.CSS_SELECTOR, "label[for='%s']" % field_id)
        check(len(labels_for) == 1 and labels_for[0].text.strip(), "#%s has no label" % field_id)
    check(driver.find_element(By.ID, "status").get_attribute("aria-live") == "polite", "status is not live")
    steps.append("every field has its label; the status is a live region")

    # By keyboard: Tab to Pages and type 3; the preview follows.
    tab_to(driver, "field-2")
    press(driver, "3")
    labels = wait(driver, "three pages in the preview",
                  lambda d: (lambda l: l if l and len(l) == 4 else None)(preview_loaded(d)))
    check(labels == ["Page 1 of 3", "Page 2 of 3", "Page 3 of 3", "Answer key"], "preview: %r" % labels)
    check("pages=3" in driver.current_url, "URL: " + driver.current_url)
    steps.append("typing 3 in Pages gives a preview of three pages and the key")

    # A character the field refuses: the form's own message, the value kept.
    press(driver, "0")
    message = wait(driver, "the refusal", lambda d: text(d, "message-2") or None)
    check(message == "Only the digits from 1 - 9 are valid", "refusal: %r" % message)
    check(driver.find_element(By.ID, "field-2").get_attribute("value") == "3", "the refused 0 was stored")
    steps.append("a refused 0 shows the form's message and keeps 3")

    # Back to Operation with Shift+Tab; "-" makes subtraction.
    ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    check(focused_id(driver) == "field-1", "Shift+Tab went to #" + focused_id(driver))
    check(text(driver, "message-2") == "", "the message stayed after the next key")
    press(driver, "-")
    wait(driver, "subtraction", lambda d: "Subtraction, 3 pages" in text(d, "subject"))
    wait(driver, "the new preview", preview_loaded)
    steps.append("Shift+Tab and '-' make it subtraction")

    # New problems: a new seed, in the URL and the command.
    tab_to(driver, "new-problems")
    press(driver, Keys.ENTER)
    wait(driver, "a new seed", lambda d: text(d, "seed") != first_seed)
    seed = text(driver, "seed")
    wait(driver, "the command of the new seed", lambda d: ("--seed " + seed) in text(d, "command"))
    check("seed=" + seed in driver.current_url, "URL: " + driver.current_url)
    wait(driver, "the new preview", preview_loaded)
    steps.append("New problems gives seed %s" % seed)

    # Download the PDF by keyboard and compare it with tallora print's for
    # the command the page shows.
    command = text(driver, "command")
    tab_to(driver, "download")
    press(driver, Keys.ENTER)
    expected_name = os.path.join(downloads, "tallora-%s.pdf" % seed)
    wait(driver, "the download", lambda d: os.path.exists(expected_name) and
         not os.path.exists(expected_name + ".crdownload") and os.path.getsize(expected_name) > 0)
    words = shlex.split(command)
    check(words[:2] == ["tallora", "print"], "command: %r" % command)
    env = dict(os.environ)
    env.update(frozen_clock(arguments.faketime))
    printed = os.path.join(workdir, "printed.pdf")
    subprocess.run([arguments.tallora] + words[1:] + ["-o", printed], env=env, check=True)
    with open(expected_name, "rb") as a, open(printed, "rb") as b:
        downloaded, made = a.read(), b.read()
    check(downloaded[:5] == b"%PDF-", "the download is no PDF")
    check(downloaded == made, "the downloaded PDF (%d bytes) differs from `%s -o` (%d bytes)"
          % (len(downloaded), command, len(made)))
    steps.append("the downloaded PDF is byte for byte `%s -o FILE.pdf`" % command)

    # Print to the queue "office", chosen by keyboard.
    queue = driver.find_element(By.ID, "queue")
    wait(driver, "the printers", lambda d: len(queue.find_elements(By.TAG_NAME, "option")) == 2)
    check(queue.get_attribute("value") == "tallora", "the default queue is not preselected")
    tab_to(driver, "queue")
    press(driver, "o")  # the list's own type-ahead
    wait(driver, "office chosen", lambda d: queue.get_attribute("value") == "office")
    tab_to(driver, "print")
    press(driver, Keys.ENTER)
    status = wait(driver, "the print job", lambda d: text(d, "status") if "Sent to" in text(d, "status") else
                  (Failure(text(d, "problem")) if text(d, "problem") else None))
    if isinstance(status, Failure):
        raise status
    check(status.startswith("Sent to printer office as job "), "status: %r" % status)
    job = status[len("Sent to printer office as job "):].rstrip(".")
    lpstat_env = dict(os.environ, CUPS_SERVER=cups_socket)
    jobs = subprocess.run(["lpstat", "-W", "all", "-o", "office"], env=lpstat_env, capture_output=True,
                          text=True).stdout
    check(("office-" + job) in jobs, "job %s is not in the queue: %r" % (job, jobs))
    steps.append("Print sent job %s to office, which lpstat lists" % job)

    # A URL with a bad value: the command line's message, no sheet.
    driver.get(base + "?pages=0&seed=1")
    problem = wait(driver, "the message of the bad value", lambda d: text(d, "problem") or None)
    check(problem == "Pages must be 1 to 9", "problem: %r" % problem)
    check(driver.find_element(By.ID, "download").get_attribute("aria-disabled") == "true",
          "the PDF can be downloaded for a bad value")
    steps.append("a URL with pages=0 says Pages must be 1 to 9")

    # A phone-sized screen: nothing wider than the screen, the form usable.
    driver.set_window_size(375, 740)
    driver.get(base + "?seed=3")
    wait(driver, "the preview on a phone", preview_loaded)
    overflow = driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
    check(overflow <= 0, "the page is %d pixels wider than a phone's screen" % overflow)
    for element_id in ("field-1", "field-8", "count", "download"):
        box = driver.find_element(By.ID, element_id).rect
        check(box["x"] >= 0 and box["x"] + box["width"] <= 375, "#%s is off the screen: %r" % (element_id, box))
    steps.append("on a 375-pixel screen nothing overflows")
    return steps


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tallora", required=True)
    parser.add_argument("--cupsd", required=True)
    parser.add_argument("--faketime", required=True)
    arguments = parser.parse_args()
    for program in (CHROMIUM, CHROMEDRIVER):
        if not os.access(program, os.X_OK):
            print("skipped: %s is not installed (Debian packages chromium, chromium-driver)" % program)
            return 77

    workdir = tempfile.mkdtemp(prefix="tallora-browser-")
    downloads = os.path.join(workdir, "downloads")
    os.mkdir(downloads)
    cupsd = subprocess.Popen([arguments.cupsd], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    cups_socket = cupsd.stdout.readline().strip()
    if cupsd.poll() == 77:
        print("skipped: cupsd is not installed")
        return 77
    if not cups_socket:
        print("the cupsd helper did not start")
        return 1

    env = dict(os.environ, CUPS_SERVER=cups_socket, HOME=workdir)
    env.update(frozen_clock(arguments.faketime))
    log = open(os.path.join(workdir, "serve.log"), "w+")
    server = subprocess.Popen([arguments.tallora, "serve", "--listen", "127.0.0.1:0", "--printers", "all"],
                              stdout=subprocess.PIPE, stderr=log, env=env, cwd=workdir, text=True)
    driver = None
    failed = None
    steps = []
    try:
        line = server.stdout.readline()
        if "http://127.0.0.1:" not in line:
            raise Failure("the server did not start: %r" % line)
        port = int(line.split("http://127.0.0.1:")[1].split("/")[0])
        driver = start_browser(downloads)
        steps = run(arguments, driver, port, cups_socket, workdir, downloads)
    except Failure as failure:
        failed = str(failure)
    finally:
        if driver is not None:
            driver.quit()
        server.send_signal(signal.SIGTERM)
        try:
            status = server.wait(timeout=60)
        except subprocess.TimeoutExpired:
            server.kill()
            status = "not ended"
        cupsd.stdin.close()
        cupsd.wait(timeout=60)
        log.seek(0)
        server_log = log.read()
        log.close()
    for step in steps:
        print("ok:", step)
    if status != 0 and failed is None:
        failed = "the server ended with status %r" % status
    if failed is not None:
        print("FAILED:", failed)
        print("server log:\n" + server_log[-4000:])
        shutil.rmtree(workdir, ignore_errors=True)
        return 1
    shutil.rmtree(workdir, ignore_errors=True)
    print("browser test: %d steps passed" % len(steps))
    return 0


if __name__ == "__main__":
    sys.exit(main())
