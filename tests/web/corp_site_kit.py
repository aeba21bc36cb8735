"""Support for the web back office's browser tests: the back office as a process, the browser, the database."""
import http.client
import os
import sqlite3
import subprocess
import tempfile
import urllib.parse

from selenium import webdriver
from selenium.common.exceptions import NoSuchElementException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait


class BackOffice:
    """velmarindo-server with the demo data on free loopback ports, its database in a file of its own."""

    def __init__(self, server):
        self.folder = tempfile.TemporaryDirectory(prefix="corp-site-")
        self.db_path = os.path.join(self.folder.name, "back-office.db")
        self.process = subprocess.Popen(
            [server, "--db", self.db_path, "--seed", "demo", "--port", "0", "--http-port", "0", "--quiet",
             "--photos", os.path.join(self.folder.name, "photos")],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("listening"):
            raise RuntimeError("the back office did not start: " + line + self.process.stderr.read())
        ports = dict(part.split("=") for part in line.split()[1:])
        self.protocol_port = int(ports["protocol"])
        self.http_port = int(ports["http"])
        self.http_url = f"http://127.0.0.1:{self.http_port}"

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.folder.cleanup()

    def query(self, sql, values=()):
        with sqlite3.connect(self.db_path, timeout=10) as db:
            return db.execute(sql, values).fetchall()

    def fetch(self, path, cookie=None):
        """GET without following redirects: (status, Location, body)."""
        parsed = urllib.parse.urlsplit(path)
        target = parsed.path + ("?" + parsed.query if parsed.query else "")
        connection = http.client.HTTPConnection("127.0.0.1", self.http_port, timeout=30)
        connection.request("GET", target, headers={"Cookie": f"corp_session={cookie}"} if cookie else {})
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response.status, response.getheader("Location"), body

    def add_other_merchant(self):
        """A second merchant with a member, a product and a booking, which the demo user must never reach."""
        with sqlite3.connect(self.db_path, timeout=10) as db:
            db.execute("INSERT INTO merchants(code, name) VALUES('M0002', '别家商户')")
            db.execute("INSERT INTO shops(merchant_code, code, name) VALUES('M0002', 'S01', '别家店')")
            db.execute("INSERT INTO members(merchant_code, shop_code, card_number, member_name, card_type, balance_fen)"
                       " VALUES('M0002', 'S01', '200001', '别家会员', 1, 50000)")
            db.execute("INSERT INTO products(product_key, merchant_code, product_id, product_code, name, category_id,"
                       " retail_fen) VALUES('M0002-P1', 'M0002', 'P1', '690000000001', '别家商品', '01', 500)")
            db.execute("INSERT INTO booking_log(merchant_code, shop_code, booked_at, kind, serial_number, card_number,"
                       " amount_fen) VALUES('M0002', 'S01', '2026-01-01 10:00:00', 'consume', 'X1', '200001', 100)")

    def other_merchant_ids(self):
        member = self.query("SELECT id FROM members WHERE merchant_code = 'M0002'")[0][0]
        product = self.query("SELECT id FROM products WHERE merchant_code = 'M0002'")[0][0]
        return member, product

    def first_product(self):
        return self.query("SELECT id, product_code FROM products WHERE merchant_code = 'M0001' AND by_weight = 0"
                          " ORDER BY id LIMIT 1")[0]

    def member_id(self, card):
        return self.query("SELECT id FROM members WHERE merchant_code = 'M0001' AND card_number = ?", (card,))[0][0]


def database_snapshot(path):
    """Every row of the tables the site could change."""
    tables = ("merchants", "shops", "members", "products", "product_stock", "booking_log", "member_bookings",
              "web_users", "stock_ins")
    with sqlite3.connect(path, timeout=10) as db:
        return {table: sorted(db.execute(f"SELECT * FROM {table}").fetchall(), key=repr) for table in tables}


class Browser:
    """Debian's Chromium, headless, driven by chromedriver."""

    def __init__(self, base_url, screenshot_dir):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1280,900",
                         "--lang=zh-CN"):
            options.add_argument(argument)
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.base_url = base_url
        self.screenshot_dir = screenshot_dir
        os.makedirs(screenshot_dir, exist_ok=True)

    def quit(self):
        self.driver.quit()

    def go(self, path):
        self.driver.get(self.base_url + path)

    def text(self, element_id):
        try:
            return self.driver.find_element("id", element_id).text
        except NoSuchElementException:
            return f"(no #{element_id} on {self.driver.current_url}: {self.driver.page_source[:2000]})"

    def table_rows(self):
        return [row.text for row in self.driver.find_elements("css selector", "table.list tbody tr")]

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(self.screenshot_dir, name + ".png"))

    def click(self, element_id):
        """Clicks an element that submits a form and waits for the page that answers."""
        page = self.driver.find_element("tag name", "html")
        self.driver.find_element("id", element_id).click()
        WebDriverWait(self.driver, 30).until(expected_conditions.staleness_of(page))

    def wait_for(self, element_id):
        WebDriverWait(self.driver, 30).until(expected_conditions.presence_of_element_located(("id", element_id)))

    def sign_in(self, user, password):
        self.go("/corp/login.jsp")
        self.driver.find_element("id", "user").send_keys(user)
        self.driver.find_element("id", "password").send_keys(password)
        self.click("login")

    def sign_out_quietly(self):
        self.go("/corp/login.jsp")
        self.driver.delete_all_cookies()

    def ensure_signed_in(self):
        self.go("/corp/index.jsp")
        if "/corp/login.jsp" in self.driver.current_url:
            self.sign_in("admin", "123456")
        assert "今日营业" in self.driver.title, self.driver.page_source[:1000]

    def session_cookie(self):
        cookie = self.driver.get_cookie("corp_session")
        return cookie["value"] if cookie else None

    def set_field(self, element_id, value):
        field = self.driver.find_element("id", element_id)
        field.clear()
        field.send_keys(value)

    def post_form_with(self, button_id, fields):
        """Submits the form of a button with fields set (None removes a field), as a tampered page would."""
        self.driver.execute_script(
            """const form = document.getElementById(arguments[0]).form;
               for (const [name, value] of Object.entries(arguments[1])) {
                   let input = form.elements[name];
                   if (value === null) { if (input) input.remove(); continue; }
                   if (!input) {
                       input = document.createElement('input');
                       input.type = 'hidden'; input.name = name; form.appendChild(input);
                   }
                   input.removeAttribute('maxlength');
                   input.value = value;
               }""", button_id, fields)
        self.click(button_id)
