"""The merchants' web back office in a real headless Chromium, against the back office run as a process.

A sale is booked through the protocol by web_protocol_peer (logged in as the demo cashier) and then looked for
on the site; a price edited on the site is read back by the peer's QUERY_PRODUCT. Screenshots of each page go
to SCREENSHOT_DIR.
"""
import csv
import datetime
import io
import os
import sqlite3
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.request

from corp_site_kit import BackOffice, Browser, database_snapshot

SERVER = os.environ["VELMARINDO_SERVER"]
PEER = os.environ["WEB_PROTOCOL_PEER"]
SHOTS = os.environ.get("SCREENSHOT_DIR", tempfile.gettempdir())

office = None
browser = None


def setUpModule():
    global office, browser
    office = BackOffice(SERVER)
    office.add_other_merchant()
    browser = Browser(office.http_url, SHOTS)


def tearDownModule():
    if browser:
        browser.quit()
    if office:
        office.stop()


def peer(*arguments):
    done = subprocess.run([PEER, str(office.protocol_port), *arguments], capture_output=True, text=True, timeout=60)
    fields = dict(part.split("=", 1) for part in done.stdout.split() if "=" in part)
    return done.returncode, fields


def china_now():
    return datetime.datetime.utcnow() + datetime.timedelta(hours=8)


class SignInTest(unittest.TestCase):
    def test_wrong_password_is_refused_and_the_right_one_opens_the_day(self):
        browser.sign_out_quietly()
        browser.sign_in("admin", "654321")
        self.assertIn("用户名或密码错误", browser.text("error"))
        self.assertIn("/corp/login.jsp", browser.driver.current_url)
        browser.shot("corp-login-refused")
        browser.sign_in("admin", "123456")
        self.assertIn("今日营业", browser.driver.title)
        browser.shot("corp-today")

    def test_pages_without_a_session_go_to_the_sign_in(self):
        status, location, _ = office.fetch("/corp/members.jsp")
        self.assertEqual(status, 303)
        self.assertEqual(location, "/corp/login.jsp")

    def test_repeated_failures_lock_the_name_even_for_the_right_password(self):
        browser.sign_out_quietly()
        for _ in range(5):
            browser.sign_in("locked-out", "wrong")
            self.assertIn("用户名或密码错误", browser.text("error"))
        browser.sign_in("locked-out", "wrong")
        self.assertIn("登录失败次数过多", browser.text("error"))
        browser.sign_in("admin", "123456")  # another name is not locked
        self.assertIn("今日营业", browser.driver.title)

    def test_sign_out_ends_the_session(self):
        browser.ensure_signed_in()
        cookie = browser.session_cookie()
        browser.click("logout")
        self.assertIn("已退出登录", browser.text("error"))
        browser.shot("corp-signed-out")
        browser.go("/corp/index.jsp")
        self.assertIn("/corp/login.jsp", browser.driver.current_url)
        status, location, _ = office.fetch("/corp/index.jsp", cookie=cookie)
        self.assertEqual((status, location), (303, "/corp/login.jsp"))


class SaleTest(unittest.TestCase):
    def test_a_sale_booked_at_the_counter_is_on_the_day_the_bookings_and_the_member(self):
        browser.ensure_signed_in()
        browser.go("/corp/index.jsp")
        takings_before = float(browser.text("takings"))
        count_before = int(browser.text("count"))
        code, sale = peer("consume", "100002", "12.34")
        self.assertEqual(code, 0, sale)
        serial = sale["serial"]

        browser.go("/corp/index.jsp")
        self.assertAlmostEqual(float(browser.text("takings")), takings_before + 12.34, places=2)
        self.assertEqual(int(browser.text("count")), count_before + 1)
        rows = browser.table_rows()
        self.assertTrue(any("127.0.0.1" in row and "cashier" in row for row in rows), rows)
        browser.shot("corp-today-with-sale")

        browser.go("/corp/bookings.jsp")
        browser.driver.find_element("id", "card").send_keys("100002")
        browser.click("search")
        row = next(r for r in browser.table_rows() if serial in r)
        self.assertIn("消费", row)
        self.assertIn("12.34", row)
        self.assertIn("127.0.0.1", row)
        self.assertRegex(row, r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")
        browser.shot("corp-bookings")

        browser.go("/corp/members.jsp?q=100002")
        browser.driver.find_element("link text", "100002").click()
        browser.wait_for("balance")
        self.assertEqual(browser.text("balance"), sale["balance"])
        self.assertIn(serial, browser.text("history"))
        browser.shot("corp-member")

    def test_reconciliation_finds_the_booking_or_shows_there_was_none(self):
        browser.ensure_signed_in()
        code, sale = peer("consume", "100002", "3.21")
        self.assertEqual(code, 0, sale)
        now = china_now()
        window = lambda start, end: (
            f"/corp/reconcile.jsp?card=100002&from={start:%Y-%m-%dT%H:%M}&to={end:%Y-%m-%dT%H:%M}&amount=3.21")
        browser.go(window(now - datetime.timedelta(minutes=5), now + datetime.timedelta(minutes=5)))
        self.assertIn("找到", browser.text("verdict"))
        self.assertTrue(any(sale["serial"] in row for row in browser.table_rows()))
        browser.shot("corp-reconcile-found")
        browser.go(window(now - datetime.timedelta(hours=3), now - datetime.timedelta(hours=2)))
        self.assertIn("没有找到", browser.text("verdict"))
        browser.shot("corp-reconcile-none")

    def test_the_bookings_export_downloads_as_csv_with_a_byte_order_mark(self):
        browser.ensure_signed_in()
        code, sale = peer("consume", "100002", "1.00")
        self.assertEqual(code, 0, sale)
        browser.go("/corp/bookings.jsp?day=&card=100002")
        href = browser.driver.find_element("id", "export").get_attribute("href")
        status, _, body = office.fetch(href, cookie=browser.session_cookie())
        self.assertEqual(status, 200)
        self.assertTrue(body.startswith(b"\xef\xbb\xbf"))
        rows = list(csv.reader(io.StringIO(body[3:].decode("utf-8"))))
        self.assertEqual(rows[0][:3], ["时间", "流水号", "类型"])
        mine = [r for r in rows[1:] if r[1] == sale["serial"]]
        self.assertEqual(len(mine), 1)
        self.assertEqual(mine[0][4], "100002")
        self.assertEqual(mine[0][5], "1.00")


class CatalogueTest(unittest.TestCase):
    def test_a_price_edited_on_the_site_is_what_the_counter_reads_next(self):
        browser.ensure_signed_in()
        product_id, code = office.first_product()
        browser.go(f"/corp/products.jsp?q={code}")
        browser.shot("corp-products")
        browser.go(f"/corp/product.jsp?id={product_id}")
        browser.set_field("retail", "8.88")
        browser.set_field("spec", "500ml×12")
        browser.click("save")
        self.assertIn("已保存", browser.text("done"))
        browser.shot("corp-product")
        status, product = peer("query-product", code)
        self.assertEqual(status, 0, product)
        self.assertEqual(product["retail"], "8.88")
        self.assertEqual(product["spec"], "500ml×12")
        browser.go("/corp/stock.jsp")
        browser.shot("corp-stock")
        browser.go("/corp/commissions.jsp")
        browser.shot("corp-commissions")

    def test_freezing_a_card_is_a_logged_booking_and_unfreezing_undoes_it(self):
        browser.ensure_signed_in()
        member_id = office.member_id("100011")
        browser.go(f"/corp/member.jsp?id={member_id}")
        browser.click("freeze")
        self.assertEqual(browser.text("status"), "冻结")
        browser.click("unfreeze")
        self.assertEqual(browser.text("status"), "正常")
        kinds = office.query("SELECT kind, cashier FROM booking_log WHERE card_number = '100011' ORDER BY id")
        self.assertEqual(kinds[-2:], [("freeze", "web:admin"), ("unfreeze", "web:admin")])


class HostileInputTest(unittest.TestCase):
    SCRIPT = "<script>alert(1)</script>"

    def assert_refused(self, message):
        self.assertIn(message, browser.text("error"))
        self.assertNotIn(self.SCRIPT, browser.driver.page_source)

    def test_every_form_refuses_hostile_input_and_nothing_changes(self):
        browser.ensure_signed_in()
        before = database_snapshot(office.db_path)
        other_member, other_product = office.other_merchant_ids()
        product_id, _ = office.first_product()
        member_id = office.member_id("100001")

        # Searches: script is shown as text, SQL finds nothing, overlong and malformed values are refused.
        for path in ("/corp/members.jsp?q=", "/corp/products.jsp?q=", "/corp/stock.jsp?q=",
                     "/corp/bookings.jsp?day=&card=", "/corp/commissions.jsp?staff="):
            browser.go(path + urllib.request.quote(self.SCRIPT))
            self.assertNotIn(self.SCRIPT, browser.driver.page_source)
            self.assertIn("没有符合条件的记录", browser.driver.page_source)
            browser.go(path + urllib.request.quote("' OR 1=1 --"))
            self.assertIn("没有符合条件的记录", browser.driver.page_source)
            browser.go(path + "x" * 5000)
            self.assert_refused("输入无效")
        refused_gets = [
            ("/corp/member.jsp?id=1%20OR%201%3D1", "输入无效"),
            ("/corp/member.jsp?id=99999999", "没有这个会员"),
            (f"/corp/member.jsp?id={other_member}", "没有这个会员"),
            (f"/corp/product.jsp?id={other_product}", "没有这个商品"),
            ("/corp/bookings.jsp?sort=1;DROP%20TABLE%20booking_log", "输入无效"),
            ("/corp/bookings.jsp?kind=" + urllib.request.quote(self.SCRIPT), "输入无效"),
            ("/corp/index.jsp?day=2026-02-30", "输入无效"),
            ("/corp/reconcile.jsp?card=1&from=x&to=y", "输入无效"),
        ]
        for path, message in refused_gets:
            browser.go(path)
            self.assert_refused(message)
        browser.shot("corp-error")
        browser.go("/corp/bookings.jsp?day=&card=200001")
        self.assertIn("没有符合条件的记录", browser.driver.page_source)

        # The product form.
        product_posts = [
            ({"spec": self.SCRIPT}, "输入无效"),
            ({"spec": "规" * 60}, "输入无效"),
            ({"retail": "1; DROP TABLE products"}, "输入无效"),
            ({"retail": "99999999999"}, "输入无效"),
            ({"member": "-1"}, "输入无效"),
            ({"id": str(other_product), "retail": "0.01"}, "没有这个商品"),
            ({"id": "99999999", "retail": "0.01"}, "没有这个商品"),
            ({"csrf": "0" * 64, "retail": "0.01"}, "CSRF"),
            ({"csrf": None, "retail": "0.01"}, "CSRF"),
        ]
        for fields, message in product_posts:
            browser.go(f"/corp/product.jsp?id={product_id}")
            browser.post_form_with("save", fields)
            self.assert_refused(message)

        # The freeze form.
        member_posts = [
            ({"id": str(other_member)}, "没有这个会员"),
            ({"id": "1' OR '1'='1"}, "输入无效"),
            ({"action": "delete"}, "输入无效"),
            ({"csrf": "f" * 64}, "CSRF"),
            ({"csrf": None}, "CSRF"),
        ]
        for fields, message in member_posts:
            browser.go(f"/corp/member.jsp?id={member_id}")
            browser.post_form_with("freeze", fields)
            self.assert_refused(message)

        # Signing out with a wrong token ends nothing.
        browser.go("/corp/index.jsp")
        browser.post_form_with("logout", {"csrf": "0" * 64})
        self.assert_refused("CSRF")
        browser.go("/corp/index.jsp")
        self.assertIn("今日营业", browser.driver.title)

        # Sign-in with script and SQL.
        browser.sign_out_quietly()
        browser.sign_in(self.SCRIPT, "' OR '1'='1")
        self.assert_refused("用户名或密码错误")
        browser.sign_in("admin' --", "x")
        self.assert_refused("用户名或密码错误")
        browser.go("/corp/login.jsp")
        browser.post_form_with("login", {"csrf": "0" * 64, "user": "admin", "password": "123456"})
        self.assert_refused("登录表单已过期")

        self.assertEqual(database_snapshot(office.db_path), before)


if __name__ == "__main__":
    unittest.main()
