#!/usr/bin/python3
"""A guest's phone in a real browser: Debian's chromium, headless, driven by
Selenium through chromium-driver. Opens a table card's link, searches as a
guest types, requests the first hit with a name, and waits until the page
says the host accepted it. Then, on the same link, an answer to an older
query held back until newer results show must not replace them.

The test program that starts this talks to it over stdin and stdout, one
line each way:
  out  "REQUESTED"      the request was tapped (the page said so)
  in   "ACCEPTED"       the host has accepted it in the Requests window
  out  "PAGE ACCEPTED"  the page shows it accepted
  out  "RESULTS KEPT"   a late answer left the newer results and their buttons
Any failure prints "FAILED <reason>" and exits 1. The browser ends with the
script, whatever happens: chromedriver and chromium run in a process group
of their own that is killed at the end (SIGTERM or SIGHUP end the script
the same way).

Usage: browser_guest.py LINK SEARCH EXPECTED_SONG SCREENSHOT
"""
import json
import os
import signal
import sys
import tempfile

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ec
from selenium.webdriver.support.ui import WebDriverWait

# Generous: typing and searching are slow on a busy 2-core machine.
WAIT_S = 60

# Installed before the page's own script: the answer to one query is held
# until released, and comes back even though the page gave up on it, as an
# answer already on its way does.
HOLD_ONE_SEARCH = """
(() => {
  const held = %s;
  const realFetch = window.fetch.bind(window);
  const waiting = [];
  window.heldSearches = waiting;
  window.lateAnswerSeen = false;
  window.releaseHeld = () => waiting.splice(0).forEach((go) => go());
  window.fetch = (url, options) => {
    if (new URL(url, location.href).searchParams.get("q") !== held) return realFetch(url, options);
    const answer = realFetch(url, Object.assign({}, options, { signal: undefined })).then((response) => {
      const read = response.json.bind(response);
      // Set after the page has done what it does with the answer.
      response.json = async () => {
        const body = await read();
        setTimeout(() => { window.lateAnswerSeen = true; }, 0);
        return body;
      };
      return response;
    });
    return new Promise((resolve) => waiting.push(() => resolve(answer)));
  };
})();
"""


class Failed(Exception):
    pass


def say(line):
    print(line, flush=True)


def end_script(signum, frame):
    raise SystemExit("FAILED ended by signal %d" % signum)


def type_as_guest(box, text):
    # A letter at a time: the page searches as it goes.
    for letter in text:
        box.send_keys(letter)


def results_for(driver, query):
    """Waits until the page shows the results of QUERY, the whole text typed,
    and returns their song buttons."""
    WebDriverWait(driver, WAIT_S).until(
        lambda d: d.find_element(By.ID, "results").get_dom_attribute("data-query") == query,
        "the page never showed the results of %r" % query)
    return driver.find_elements(By.CSS_SELECTOR, "#results button.song")


def tap_first_hit(driver, query, expected):
    """Taps the first hit of the results of QUERY; once more if the page
    replaced it between finding and tapping."""
    for attempt in (1, 2):
        try:
            hits = results_for(driver, query)
            if not hits:
                raise Failed("no song matches %r" % query)
            shown = hits[0].find_element(By.CSS_SELECTOR, ".text").text
            if shown != expected:
                raise Failed("the first hit reads %r, not %r" % (shown, expected))
            WebDriverWait(driver, WAIT_S).until(ec.element_to_be_clickable(hits[0])).click()
            return
        except StaleElementReferenceException:
            if attempt == 2:
                raise


def request_and_accept(driver, link, search, expected, screenshot):
    wait = WebDriverWait(driver, WAIT_S)
    driver.get(link)
    box = wait.until(ec.visibility_of_element_located((By.ID, "search")))
    driver.find_element(By.CSS_SELECTOR, "#nameBox summary").click()
    driver.find_element(By.ID, "name").send_keys("<b>Ann</b>")
    type_as_guest(box, search)
    tap_first_hit(driver, search, expected)
    wait.until(ec.text_to_be_present_in_element((By.ID, "message"), "Requested"))
    wait.until(ec.presence_of_element_located((By.CSS_SELECTOR, '#mine li[data-state="waiting"]')))
    say("REQUESTED")
    if sys.stdin.readline().strip() != "ACCEPTED":
        raise Failed("the host did not accept")
    # Found and read again if the page replaced the row between the two calls.
    text = WebDriverWait(driver, WAIT_S, ignored_exceptions=(StaleElementReferenceException,)).until(
        lambda d: d.find_element(By.CSS_SELECTOR, '#mine li[data-state="accepted"]').text)
    if "accepted" not in text or expected not in text or "<b>Ann</b>" not in text:
        raise Failed("the page shows %r" % text)
    # The guest's markup stayed text: no element was made of it.
    if driver.find_elements(By.CSS_SELECTOR, "#mine b"):
        raise Failed("a guest's markup became an element")
    driver.save_screenshot(screenshot)
    say("PAGE ACCEPTED")


def late_answer_keeps_results(driver, link, expected):
    """"queen" matches three songs, "queen bohem" one. The answer to "queen"
    comes back after the one to "queen bohem": the page keeps the newer
    results. The same results for a longer query keep their buttons."""
    wait = WebDriverWait(driver, WAIT_S)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": HOLD_ONE_SEARCH % json.dumps("queen")})
    driver.get(link)
    box = wait.until(ec.visibility_of_element_located((By.ID, "search")))
    type_as_guest(box, "queen")
    wait.until(lambda d: d.execute_script("return window.heldSearches.length") == 1, "the page did not search 'queen'")
    type_as_guest(box, " boh")
    hits = results_for(driver, "queen boh")
    if len(hits) != 1:
        raise Failed("'queen boh' shows %d songs" % len(hits))
    hit = hits[0]
    type_as_guest(box, "em")
    again = results_for(driver, "queen bohem")
    if len(again) != 1 or again[0] != hit:
        raise Failed("the same results for 'queen bohem' were made anew")
    driver.execute_script("window.releaseHeld()")
    wait.until(lambda d: d.execute_script("return window.lateAnswerSeen"), "the answer to 'queen' never came")
    query = driver.find_element(By.ID, "results").get_dom_attribute("data-query")
    shown = [b.text for b in driver.find_elements(By.CSS_SELECTOR, "#results button.song .text")]
    if query != "queen bohem" or shown != [expected]:
        raise Failed("after the late answer to 'queen' the page shows %r for %r" % (shown, query))
    try:
        hit.find_element(By.CSS_SELECTOR, ".text")
    except StaleElementReferenceException:
        raise Failed("the late answer to 'queen' made the results anew")
    say("RESULTS KEPT")


def main():
    link, search, expected, screenshot = sys.argv[1:5]
    signal.signal(signal.SIGTERM, end_script)
    signal.signal(signal.SIGHUP, end_script)
    profile = tempfile.TemporaryDirectory(prefix="melvora-chromium-", ignore_cleanup_errors=True)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=412,915", "--user-data-dir=" + profile.name):
        options.add_argument(flag)
    # chromedriver, chromium and all its helpers share this group: killing it ends the browser.
    service = Service("/usr/bin/chromedriver", popen_kw={"process_group": 0})
    driver = None
    passed = False
    try:
        driver = webdriver.Chrome(service=service, options=options)
        request_and_accept(driver, link, search, expected, screenshot)
        late_answer_keeps_results(driver, link, expected)
        passed = True
        return 0
    except Failed as failure:
        say("FAILED %s" % failure)
        return 1
    except Exception as error:  # anything the browser or the page did wrong
        say("FAILED %s" % str(error).splitlines()[0] if str(error) else "FAILED %r" % error)
        return 1
    except SystemExit as ended:
        say(str(ended))
        return 1
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
        if passed:
            try:
                driver.quit()
            except Exception:
                pass
        browser = getattr(service, "process", None)
        if browser is not None:
            try:
                os.killpg(browser.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            browser.wait()
        profile.cleanup()


if __name__ == "__main__":
    sys.exit(main())
