#!/usr/bin/env python3
"""The worksheet page in a real browser: headless Chromium driven by Selenium.

A teacher's way through the page at a desktop's size (1280x900) by keyboard
and by mouse, and at a phone's (390x844) by touch: the operations and the
rule each shows, pages, sheets and the choices for a class set, the preview
that follows each change, new problems, the PDF downloaded and compared with
the one `tallora print` writes for the command the page shows, sheets
printed to a queue of a cupsd of the test's own after a question, a URL with
a bad value, an old URL, and a server without printers. axe-core audits the
page for WCAG 2.1 AA at each size. Exits 77 (skipped) without a browser.
"""

import argparse
import base64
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
    from selenium.webdriver.support.ui import Select, WebDriverWait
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


def frozen_clock(faketime, workdir):
    asan = os.environ.get("ASAN_OPTIONS", "")
    asan = (asan + ":" if asan else "") + "verify_asan_link_order=0:detect_leaks=0"
    # A stopped clock earlier than the font directories makes fontconfig
    # write its cache anew: into a folder of this test's, not the system's,
    # where programs with the real time would find it stale in turn.
    fonts_conf = os.path.join(workdir, "fonts.conf")
    if not os.path.exists(fonts_conf):
        with open(fonts_conf, "w") as conf:
            conf.write('<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir>'
                       '<include ignore_missing="yes">/etc/fonts/fonts.conf</include></fontconfig>\n'
                       % os.path.join(workdir, "fontconfig-cache"))
    return {
        "FONTCONFIG_FILE": fonts_conf,
        "LD_PRELOAD": faketime,
        "FAKETIME": FROZEN_MOMENT,
        "DONT_FAKE_MONOTONIC": "1",
        "FAKETIME_DONT_FAKE_MONOTONIC": "1",
        "ASAN_OPTIONS": asan,
        "SOURCE_DATE_EPOCH": FROZEN_EPOCH,
        "TZ": "UTC",
    }


DESKTOP = (1280, 900)
PHONE = (390, 844)

# The rule each operation shows, and only that one.
RULE_SHOWN = {
    "Addition (+)": "Allow carry",
    "Subtraction (\u2212)": "Allow borrow",
    "Multiplication (\u00d7)": None,
    "Division (\u00f7)": "Allow remainder",
}


def start_browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=%d,%d" % DESKTOP):
        options.add_argument(flag)
    options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="tallora-chromium-"))
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
    })
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def screen(driver, size, phone=False):
    """The viewport of a desktop or a phone, in CSS pixels."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": size[0], "height": size[1], "deviceScaleFactor": 3 if phone else 1, "mobile": phone})
    if phone:
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})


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


def tab_to(driver, element_id, backwards=False):
    """Tabs through the page, as a keyboard user does, until `element_id` has the focus."""
    for _ in range(80):
        if focused_id(driver) == element_id:
            return
        if backwards:
            ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        else:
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


def preview_of(count):
    """A waiting condition: the preview once it has `count` pictures."""
    return lambda d: (lambda l: l if l and len(l) == count else None)(preview_loaded(d))


def text(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def element(driver, element_id):
    return driver.find_element(By.ID, element_id)


def query_of(driver):
    return driver.current_url.split("?", 1)[1] if "?" in driver.current_url else ""


def shown_rules(driver):
    return [box.find_element(By.TAG_NAME, "label").text
            for box in driver.find_elements(By.CSS_SELECTOR, "[data-operation]") if box.is_displayed()]


def checked_operation(driver):
    for radio in driver.find_elements(By.CSS_SELECTOR, "#field-1 input"):
        if radio.is_selected():
            return driver.find_element(By.CSS_SELECTOR, "label[for='%s']" % radio.get_attribute("id")).text
    return None


def audit(driver, axe_source, where):
    """axe-core's WCAG 2.1 A and AA rules on the page as it stands: no violation."""
    driver.execute_script(axe_source)
    result = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']}})
            .then((r) => done(r.violations.map((v) => v.id + ': ' + v.help + ' at ' +
                v.nodes.map((n) => n.target.join(' ')).join(', '))))
            .catch((e) => done(['axe failed: ' + e]));""")
    check(result == [], "the audit %s finds: %s" % (where, "; ".join(result)))


def luminance(rgb):
    def channel(c):
        c = c / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def rgb_of(css):
    inside = css[css.index("(") + 1:css.index(")")]
    return tuple(int(float(part)) for part in inside.replace("/", ",").split(",")[:3])


def focus_contrast(driver):
    """The contrast of the focused control's ring against the page behind it, and the ring's width."""
    style = driver.execute_script("""
        const s = getComputedStyle(document.activeElement);
        return [s.outlineStyle, s.outlineWidth, s.outlineColor, getComputedStyle(document.body).backgroundColor,
                getComputedStyle(document.documentElement).backgroundColor];""")
    outline_style, width, color, body, page = style
    check(outline_style != "none", "the focused #%s shows no ring" % focused_id(driver))
    behind = body if rgb_of(body) != (0, 0, 0) or "0)" not in body else page
    lighter, darker = sorted((luminance(rgb_of(color)), luminance(rgb_of(behind))), reverse=True)
    return (lighter + 0.05) / (darker + 0.05), float(width.rstrip("px"))


def fits(driver, width):
    overflow = driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
    check(overflow <= 0, "the page is %d pixels wider than a %d-pixel screen" % (overflow, width))


def command_unbroken(driver):
    """Every option of the reproducing command on one line."""
    broken = driver.execute_script("""
        return Array.from(document.querySelectorAll('#command .option'))
            .filter((s) => s.getClientRects().length !== 1 || s.getBoundingClientRect().height > 
                           1.5 * parseFloat(getComputedStyle(s).lineHeight || 20))
            .map((s) => s.textContent);""")
    check(broken == [], "options of the command wrapped inside: %r" % broken)
    check(driver.execute_script("return document.querySelectorAll('#command .option').length") > 3,
          "the command is not shown option by option")


def full_screenshot(driver, path):
    shot = driver.execute_cdp_cmd("Page.captureScreenshot", {"captureBeyondViewport": True, "format": "png"})
    with open(path, "wb") as out:
        out.write(base64.b64decode(shot["data"]))


def same_pdf_as_print(arguments, driver, downloads, workdir, seed):
    """The PDF downloaded for the sheet in view against `tallora print`'s for the command the page shows."""
    command = text(driver, "command")
    expected_name = os.path.join(downloads, "tallora-%s.pdf" % seed)
    wait(driver, "the download", lambda d: os.path.exists(expected_name) and
         not os.path.exists(expected_name + ".crdownload") and os.path.getsize(expected_name) > 0)
    words = shlex.split(command)
    check(words[:2] == ["tallora", "print"], "command: %r" % command)
    env = dict(os.environ)
    env.update(frozen_clock(arguments.faketime, workdir))
    printed = os.path.join(workdir, "printed-%s.pdf" % seed)
    subprocess.run([arguments.tallora] + words[1:] + ["-o", printed], env=env, check=True)
    with open(expected_name, "rb") as a, open(printed, "rb") as b:
        downloaded, made = a.read(), b.read()
    check(downloaded[:5] == b"%PDF-", "the download is no PDF")
    check(downloaded == made, "the downloaded PDF (%d bytes) differs from `%s -o` (%d bytes)"
          % (len(downloaded), command, len(made)))
    return command


def desktop(arguments, driver, port, cups_socket, workdir, downloads, axe_source):
    base = "http://127.0.0.1:%d/" % port
    steps = []
    screen(driver, DESKTOP)

    # The page picks a seed and puts it in the URL; the preview shows the
    # one page and the answer key of the defaults.
    driver.get(base)
    labels = wait(driver, "the first preview", preview_loaded)
    check(labels == ["Page 1 of 1", "Answer key"], "first preview: %r" % labels)
    check("seed=" in driver.current_url, "the URL names no seed: " + driver.current_url)
    first_seed = text(driver, "seed")
    check(first_seed.isdigit(), "seed shown: %r" % first_seed)
    check(checked_operation(driver) == "Addition (+)", "operation: %r" % checked_operation(driver))
    check(shown_rules(driver) == ["Allow carry"], "rules shown for addition: %r" % shown_rules(driver))
    check(element(driver, "count").get_attribute("inputmode") == "numeric", "Sheets has no numeric keyboard")
    audit(driver, axe_source, "at %dx%d" % DESKTOP)
    full_screenshot(driver, os.path.join(arguments.screenshots, "desktop.png"))
    steps.append("the page opens with a seed, Addition, only Allow carry, and no audit violation at 1280x900")

    # By keyboard: Tab to the operations, arrows through them; each shows
    # its own rule only.
    tab_to(driver, "field-1-0")
    contrast, ring = focus_contrast(driver)
    check(contrast >= 3 and ring >= 2, "the focus ring is %.2f:1 and %.0f px" % (contrast, ring))
    for _ in range(4):
        press(driver, Keys.ARROW_RIGHT)
        operation = checked_operation(driver)
        wait(driver, "the rule of " + str(operation),
             lambda d: shown_rules(d) == ([RULE_SHOWN[operation]] if RULE_SHOWN[operation] else []))
    check(checked_operation(driver) == "Addition (+)", "four arrows did not come round to Addition")
    press(driver, Keys.ARROW_RIGHT)  # Subtraction
    wait(driver, "subtraction", lambda d: d.find_element(By.ID, "subject").text.startswith("Subtraction"))
    check("operation=-" in query_of(driver), "URL: " + driver.current_url)
    steps.append("the focus ring is %.1f:1; arrows choose each operation and show its rule alone" % contrast)

    # Pages from its list by typing, Sheets typed.
    tab_to(driver, "field-2")
    press(driver, "3")
    labels = wait(driver, "three pages in the preview", preview_of(4))
    check(labels == ["Page 1 of 3", "Page 2 of 3", "Page 3 of 3", "Answer key"], "preview: %r" % labels)
    tab_to(driver, "count")
    press(driver, Keys.CONTROL + "a", "3")
    labels = wait(driver, "three sheets in the preview", preview_of(12))
    check(labels[0] == "Sheet 1, page 1 of 3" and labels[-1] == "Sheet 3, answer key", "preview: %r" % labels)
    check("pages=3" in query_of(driver) and "count=3" in query_of(driver), "URL: " + driver.current_url)
    wait(driver, "the summary in sheets", lambda d: text(d, "subject").endswith(", 3 sheets"))
    steps.append("Pages 3 and Sheets 3 by keyboard: twelve pictures, \"%s\"" % text(driver, "subject"))

    # The choices for a class set: in the URL only once chosen; a server
    # that does not take one yet takes it off the page and keeps working.
    check(all(name not in query_of(driver) for name in ("keys=", "duplex=", "title=")),
          "defaults in the URL: " + driver.current_url)
    offered = [name for name in ("keys", "duplex", "title") if element(driver, name).is_displayed()]
    if "keys" in offered:
        driver.find_element(By.CSS_SELECTOR, "label[for='keys-end']").click()
        wait(driver, "the sheet after All at the end", lambda d: "keys=end" in query_of(d) and preview_loaded(d))
    if "duplex" in offered:
        driver.find_element(By.CSS_SELECTOR, "label[for='duplex']").click()
        wait(driver, "the sheet printed two-sided", lambda d: "duplex=y" in query_of(d) and preview_loaded(d))
    steps.append("the choices for a class set this server takes are offered: %r" % offered)

    # New problems by keyboard: a new seed, in the URL and the command.
    tab_to(driver, "new-problems")
    press(driver, Keys.ENTER)
    wait(driver, "a new seed", lambda d: text(d, "seed") != first_seed)
    seed = text(driver, "seed")
    wait(driver, "the command of the new seed", lambda d: ("--seed " + seed) in text(d, "command"))
    check("seed=" + seed in driver.current_url, "URL: " + driver.current_url)
    wait(driver, "the new preview", preview_of(12))
    command_unbroken(driver)
    steps.append("New problems gives seed %s" % seed)

    # Download the PDF by keyboard: tallora print's for the same choices.
    tab_to(driver, "download")
    press(driver, Keys.ENTER)
    command = same_pdf_as_print(arguments, driver, downloads, workdir, seed)
    steps.append("the downloaded PDF is byte for byte `%s -o FILE.pdf`" % command)

    # Print three sheets to "office": a question first, which Esc answers no.
    queue = element(driver, "queue")
    wait(driver, "the printers", lambda d: len(queue.find_elements(By.TAG_NAME, "option")) == 2)
    check(queue.get_attribute("value") == "tallora", "the default queue is not preselected")
    tab_to(driver, "queue")
    press(driver, "o")  # the list's own type-ahead
    wait(driver, "office chosen", lambda d: queue.get_attribute("value") == "office")
    tab_to(driver, "print")
    press(driver, Keys.ENTER)
    dialog = element(driver, "confirm")
    wait(driver, "the question", lambda d: dialog.is_displayed())
    question = text(driver, "confirm-text")
    check(question == "3 sheets go to printer office: 9 pages of problems and 3 answer key pages, "
          "12 pages in all.", "question: %r" % question)
    audit(driver, axe_source, "with the question open")
    driver.save_screenshot(os.path.join(arguments.screenshots, "question.png"))
    press(driver, Keys.ESCAPE)
    wait(driver, "the question closed", lambda d: not dialog.is_displayed())
    check(focused_id(driver) == "print", "Esc left the focus on #" + focused_id(driver))
    check("Sent" not in text(driver, "status"), "Esc sent the sheets: " + text(driver, "status"))
    steps.append("Print asks first: \"%s\"; Esc sends nothing" % question)

    # Asked again, by mouse this time: the sheets go.
    element(driver, "print").click()
    wait(driver, "the question", lambda d: dialog.is_displayed())
    element(driver, "confirm-print").click()
    status = wait(driver, "the print jobs", lambda d: text(d, "status") if "Sent " in text(d, "status") else
                  (Failure(text(d, "problem")) if text(d, "problem") else None))
    if isinstance(status, Failure):
        raise status
    # With the keys at the end, each answer key is a job of its own.
    sent = "Sent 3 sheets and 3 answer keys" if "keys" in offered else "Sent 3 sheets"
    check(status.startswith(sent + " to printer office as jobs "), "status: %r" % status)
    lpstat_env = dict(os.environ, CUPS_SERVER=cups_socket)
    jobs = subprocess.run(["lpstat", "-W", "all", "-o", "office"], env=lpstat_env, capture_output=True,
                          text=True).stdout
    expected_jobs = 6 if "keys" in offered else 3
    check(jobs.count("office-") == expected_jobs, "lpstat lists %d jobs: %r" % (jobs.count("office-"), jobs))
    steps.append("%s, which lpstat lists" % status)

    # A URL with a bad value: the refusal beside its box, which shows it.
    driver.get(base + "?pages=0&seed=1")
    problem = wait(driver, "the message of the bad value", lambda d: text(d, "problem") or None)
    check(problem == "Pages must be 1 to 9", "problem: %r" % problem)
    check(text(driver, "message-2") == problem, "beside Pages: %r" % text(driver, "message-2"))
    pages = element(driver, "field-2")
    check(pages.get_attribute("aria-invalid") == "true" and pages.get_attribute("value") == "0",
          "Pages shows %r, aria-invalid %r" % (pages.get_attribute("value"), pages.get_attribute("aria-invalid")))
    check("message-2" in pages.get_attribute("aria-describedby"), "the message is not Pages' description")
    check(element(driver, "download").get_attribute("aria-disabled") == "true",
          "the PDF can be downloaded for a bad value")
    check("pages=0" in query_of(driver), "the bad value left the URL: " + driver.current_url)
    audit(driver, axe_source, "with a refusal")
    Select(pages).select_by_visible_text("2")
    wait(driver, "the refusal gone", lambda d: not text(d, "problem") and preview_of(3)(d))
    check(pages.get_attribute("aria-invalid") is None, "Pages stays invalid")
    steps.append("pages=0 says \"Pages must be 1 to 9\" beside Pages, until Pages is chosen")

    # Today's URLs give the same sheets: an alias, capitals, a rule of
    # another operation; the controls show them.
    driver.get(base + "?operation=x&pages=2&digits=3,1&carry=N&borrow=n&remainder=Y&large=N&seed=77&count=2")
    wait(driver, "the preview of an old URL", preview_of(6))
    check(checked_operation(driver) == "Multiplication (\u00d7)", "operation: %r" % checked_operation(driver))
    check(shown_rules(driver) == [], "rules shown for multiplication: %r" % shown_rules(driver))
    shown = [element(driver, i).get_attribute("value") for i in ("field-2", "field-3", "field-4", "count")]
    check(shown == ["2", "3", "1", "2"], "controls: %r" % shown)
    check(not element(driver, "field-8").is_selected(), "Large print is checked for large=N")
    check(text(driver, "command") == "tallora print --seed 77 --operation x --pages 2 --digits 3,1 --large n "
          "--count 2", "command: %r" % text(driver, "command"))
    steps.append("an old URL with x, N and a rule of another operation gives its sheets and shows them")

    # At 200% zoom the page is as wide as half the screen.
    screen(driver, (DESKTOP[0] // 2, DESKTOP[1] // 2))
    fits(driver, DESKTOP[0] // 2)
    steps.append("at 200%% zoom (%d CSS pixels) nothing overflows" % (DESKTOP[0] // 2))
    return steps


def phone(arguments, driver, port, workdir, downloads, axe_source):
    base = "http://127.0.0.1:%d/" % port
    steps = []
    screen(driver, PHONE, phone=True)
    driver.get(base + "?seed=3")
    wait(driver, "the preview on a phone", preview_loaded)
    fits(driver, PHONE[0])
    for element_id in ("field-1-3", "field-2", "field-8", "count", "download"):
        box = element(driver, element_id).rect
        check(box["x"] >= 0 and box["x"] + box["width"] <= PHONE[0], "#%s is off the screen: %r" % (element_id, box))
    count = element(driver, "count").rect
    hint = element(driver, "hint-count").rect
    check(count["y"] + count["height"] <= hint["y"], "Sheets overlaps its hint: %r, %r" % (count, hint))
    audit(driver, axe_source, "at %dx%d" % PHONE)
    full_screenshot(driver, os.path.join(arguments.screenshots, "phone.png"))
    driver.save_screenshot(os.path.join(arguments.screenshots, "phone-screen.png"))
    steps.append("at 390x844 nothing overflows, Sheets clears its hint, no audit violation")

    # By touch: Division, two pages, two sheets, no remainders.
    driver.find_element(By.CSS_SELECTOR, "label[for='field-1-3']").click()
    wait(driver, "division's rule", lambda d: shown_rules(d) == ["Allow remainder"])
    Select(element(driver, "field-2")).select_by_visible_text("2")
    element(driver, "field-7").click()
    count_box = element(driver, "count")
    count_box.clear()
    count_box.send_keys("2")
    wait(driver, "two sheets of division", lambda d: text(d, "subject") ==
         "Division, 2 pages, 2-digit by 2-digit, no remainders, 2 sheets" and preview_of(6)(d))
    command_unbroken(driver)
    seed = text(driver, "seed")
    element(driver, "download").click()
    command = same_pdf_as_print(arguments, driver, downloads, workdir, seed)
    steps.append("by touch on a phone, the downloaded PDF is byte for byte `%s -o FILE.pdf`" % command)
    return steps


def without_printers(driver, port):
    """A server that offers no queue: Print opens the PDF for the browser to print."""
    base = "http://127.0.0.1:%d/" % port
    screen(driver, DESKTOP)
    driver.get(base + "?seed=9&count=2")
    wait(driver, "the preview", preview_loaded)
    link = element(driver, "print-pdf")
    wait(driver, "the Print button", lambda d: link.is_displayed())
    check(not element(driver, "print-area").is_displayed(), "a printer list with no printer")
    check(link.get_attribute("target") == "_blank", "Print does not open the PDF apart")
    before = set(driver.window_handles)
    link.click()
    wait(driver, "the PDF opened", lambda d: len(set(d.window_handles) - before) == 1)
    opened = (set(driver.window_handles) - before).pop()
    main_window = driver.current_window_handle
    driver.switch_to.window(opened)
    url = wait(driver, "the PDF's address", lambda d: d.current_url if "/sheet.pdf?" in d.current_url else None)
    driver.close()
    driver.switch_to.window(main_window)
    check("seed=9" in url and "count=2" in url, "Print opened %s" % url)
    return ["without a queue, Print opens %s" % url[url.index("/sheet.pdf"):]]


def start_server(arguments, env, workdir, printers, log):
    server = subprocess.Popen([arguments.tallora, "serve", "--listen", "127.0.0.1:0", "--printers", printers],
                              stdout=subprocess.PIPE, stderr=log, env=env, cwd=workdir, text=True)
    line = server.stdout.readline()
    if "http://127.0.0.1:" not in line:
        raise Failure("the server did not start: %r" % line)
    return server, int(line.split("http://127.0.0.1:")[1].split("/")[0])


def stop_server(server):
    server.send_signal(signal.SIGTERM)
    try:
        return server.wait(timeout=60)
    except subprocess.TimeoutExpired:
        server.kill()
        return "not ended"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tallora", required=True)
    parser.add_argument("--cupsd", required=True)
    parser.add_argument("--faketime", required=True)
    parser.add_argument("--axe", required=True, help="axe.min.js of the npm package axe-core")
    parser.add_argument("--screenshots", help="where to leave the pictures of the page at each size")
    arguments = parser.parse_args()
    for program in (CHROMIUM, CHROMEDRIVER):
        if not os.access(program, os.X_OK):
            print("skipped: %s is not installed (Debian packages chromium, chromium-driver)" % program)
            return 77
    if not os.path.exists(arguments.axe):
        print("FAILED: %s is missing: run scripts/install-deps.sh, then the test web_browser_axe" % arguments.axe)
        return 1
    with open(arguments.axe) as source:
        axe_source = source.read()

    workdir = tempfile.mkdtemp(prefix="tallora-browser-")
    if not arguments.screenshots:
        arguments.screenshots = workdir
    os.makedirs(arguments.screenshots, exist_ok=True)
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
    env.update(frozen_clock(arguments.faketime, workdir))
    log = open(os.path.join(workdir, "serve.log"), "w+")
    servers = []
    driver = None
    failed = None
    steps = []
    try:
        server, port = start_server(arguments, env, workdir, "all", log)
        servers.append(server)
        driver = start_browser(downloads)
        steps += desktop(arguments, driver, port, cups_socket, workdir, downloads, axe_source)
        steps += phone(arguments, driver, port, workdir, downloads, axe_source)
        server, port = start_server(arguments, env, workdir, "none", log)
        servers.append(server)
        steps += without_printers(driver, port)
    except Failure as failure:
        failed = str(failure)
    finally:
        if driver is not None:
            driver.quit()
        statuses = [stop_server(server) for server in servers]
        cupsd.stdin.close()
        cupsd.wait(timeout=60)
        log.seek(0)
        server_log = log.read()
        log.close()
    for step in steps:
        print("ok:", step)
    if any(status != 0 for status in statuses) and failed is None:
        failed = "a server ended with status %r" % statuses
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
