#!/usr/bin/python3
"""A guest's phone in a real browser: Debian's chromium, headless, driven by
Selenium through chromium-driver. Opens a table card's link, searches as a
guest types, requests the first hit with a name, and waits until the page
says the host accepted it.

The test program that starts this talks to it over stdin and stdout, one
line each way:
  out  "REQUESTED"      the request was tapped (the page said so)
  in   "ACCEPTED"       the host has accepted it in the Requests window
  out  "PAGE ACCEPTED"  the page shows it accepted
Any failure prints "FAILED <reason>" and exits 1.

Usage: browser_guest.py LINK SEARCH EXPECTED_SONG SCREENSHOT
"""
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ec
from selenium.webdriver.support.ui import WebDriverWait


def say(line):
    print(line, flush=True)


def main():
    link, search, expected, screenshot = sys.argv[1:5]
    profile = tempfile.TemporaryDirectory(prefix="melvora-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=412,915", "--user-data-dir=" + profile.name):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        wait = WebDriverWait(driver, 15)
        driver.get(link)
        wait.until(ec.visibility_of_element_located((By.ID, "search")))
        # Typed as a guest types, a letter at a time: the page searches as it goes.
        box = driver.find_element(By.ID, "search")
        for letter in search:
            box.send_keys(letter)
        hit = wait.until(ec.element_to_be_clickable((By.CSS_SELECTOR, "#results button.song")))
        shown = hit.find_element(By.CSS_SELECTOR, ".text").text
        if shown != expected:
            say("FAILED the first hit reads %r, not %r" % (shown, expected))
            return 1
        driver.find_element(By.CSS_SELECTOR, "#nameBox summary").click()
        driver.find_element(By.ID, "name").send_keys("<b>Ann</b>")
        hit.click()
        wait.until(ec.text_to_be_present_in_element((By.ID, "message"), "Requested"))
        wait.until(ec.presence_of_element_located((By.CSS_SELECTOR, '#mine li[data-state="waiting"]')))
        say("REQUESTED")
        if sys.stdin.readline().strip() != "ACCEPTED":
            say("FAILED the host did not accept")
            return 1
        accepted = WebDriverWait(driver, 10).until(
            ec.presence_of_element_located((By.CSS_SELECTOR, '#mine li[data-state="accepted"]')))
        text = accepted.text
        if "accepted" not in text or expected not in text or "<b>Ann</b>" not in text:
            say("FAILED the page shows %r" % text)
            return 1
        # The guest's markup stayed text: no element was made of it.
        if driver.find_elements(By.CSS_SELECTOR, "#mine b"):
            say("FAILED a guest's markup became an element")
            return 1
        driver.save_screenshot(screenshot)
        say("PAGE ACCEPTED")
        return 0
    except Exception as error:  # anything the browser or the page did wrong
        say("FAILED %s" % str(error).splitlines()[0] if str(error) else "FAILED %r" % error)
        return 1
    finally:
        driver.quit()
        profile.cleanup()


if __name__ == "__main__":
    sys.exit(main())
