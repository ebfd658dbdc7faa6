"""The built-in pages in headless Chromium: the file browser lists the drive and uploads a file,
the editor saves code.py (and the board runs the new program), the console page runs an
expression. Screenshots go to SHOTS for a person to look at.

Usage: browser_test.py QUILLON SHOTS
"""
import os
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(__file__))
from board_web import WebBoard  # noqa: E402


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for arg in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                "--window-size=1000,700"]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


def main():
    exe, shots = sys.argv[1], sys.argv[2]
    os.makedirs(shots, exist_ok=True)
    profile = tempfile.mkdtemp(prefix="quillon-chromium-")
    board = WebBoard(exe, 'print("version", 1)\n')
    driver = None
    try:
        board.wait_for(b"version 1")
        board.wait_serving()
        driver = browser(profile)
        wait = WebDriverWait(driver, 15)
        # The password once, as a person types it into the browser's prompt (here in the
        # address); the browser then sends it with every request to the board, the page's
        # fetches and the console's upgrade included.
        driver.get(board.base.replace("http://", "http://:secret@") + "/fs/")

        driver.get(board.base + "/")
        wait.until(lambda d: "Quillon 0.1.0" in d.find_element(By.ID, "about").text)
        driver.save_screenshot(os.path.join(shots, "welcome.png"))

        driver.get(board.base + "/fs/")
        wait.until(lambda d: "code.py" in d.find_element(By.ID, "files").text)
        sample = os.path.join(board.dir, "hello.txt")
        with open(sample, "w") as f:
            f.write("uploaded from the browser\n")
        driver.find_element(By.ID, "upload").send_keys(sample)
        wait.until(lambda d: "hello.txt" in d.find_element(By.ID, "files").text)
        assert "KB free of" in driver.find_element(By.ID, "free").text
        driver.save_screenshot(os.path.join(shots, "files.png"))

        at = board.mark()
        driver.get(board.base + "/edit/#/code.py")
        text = wait.until(lambda d: d.find_element(By.ID, "text") if "version" in
                          d.find_element(By.ID, "text").get_attribute("value") else None)
        text.send_keys(Keys.CONTROL, "a")
        text.send_keys('print("version", 2)')
        text.send_keys(Keys.CONTROL, "s")
        wait.until(lambda d: d.find_element(By.ID, "status").text == "Saved")
        driver.save_screenshot(os.path.join(shots, "editor.png"))
        board.wait_for(b"version 2", at)

        driver.get(board.base + "/qln/serial/")
        wait.until(lambda d: d.find_element(By.ID, "state").text == "connected")
        box = driver.find_element(By.ID, "input")
        box.send_keys(Keys.ENTER)  # from "Press any key" to the prompt
        wait.until(lambda d: ">>>" in d.find_element(By.ID, "out").text)
        box.send_keys("6 * 7", Keys.ENTER)
        wait.until(lambda d: "42" in d.find_element(By.ID, "out").text)
        wait.until(lambda d: "REPL" in d.find_element(By.ID, "title").text or d.find_element(By.ID, "title").text)
        driver.save_screenshot(os.path.join(shots, "console.png"))
        print("browser test passed; screenshots in", shots)
        return 0
    finally:
        if driver:
            driver.quit()
        board.close()
        shutil.rmtree(profile, ignore_errors=True)


sys.exit(main())
