/*
 * Writes settings files into a temporary folder for each test and checks what the readers return.
 * The files are pelgo.ini for devices and printing, user.ini for the proxy section, and isp.xml
 * for the server list. Every file is written from UTF-8 source text converted to GBK, so the
 * checks also show Chinese names coming back as UTF-8. Missing files, missing keys and malformed
 * XML are checked alongside well-formed input.
 */
#include "common/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/Gbk.h"

using namespace WexoCommon;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel test processes and separate tests out of each
        // other's folders; TearDown deletes the folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("settings-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Writes UTF-8 text as the GBK file `name`; returns its path.
    std::string write(const std::string& name, const std::string& utf8) {
        // Overwrites any earlier file of the same name, which lets one test read several versions
        // of one file.
        std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << Utf8ToGbkLossy(utf8);
        return path;
    }
    // Only builds the path, for the cases where the file must not exist.
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    std::filesystem::path m_dir;
};

}  // namespace

TEST_F(SettingsTest, PelgoIniMissingKeysReadAsZeroAndEmpty) {
    // A missing file gives a default-constructed PelgoSettings, whose defaults include a 58 mm
    // paper width and 9600 baud rather than zero.
    EXPECT_EQ(ReadPelgoSettings(path("pelgo.ini")), PelgoSettings{});
    EXPECT_EQ(ReadPelgoSettings(path("pelgo.ini")).paperWidth, 58) << "the common 58 mm roll";
    EXPECT_EQ(ReadPelgoSettings(path("pelgo.ini")).printerBaud, 9600);

    // A file that sets only SCREEN equals the defaults with screen set, so the display port stays
    // 0.
    PelgoSettings screenOnly;
    screenOnly.screen = 1;
    EXPECT_EQ(ReadPelgoSettings(write("pelgo.ini", "[SYS_CHECK]\r\nSCREEN=1\r\n")), screenOnly)
        << "SCREEN 1 without COM gives display port 0";
}

TEST_F(SettingsTest, PelgoIniReadsEveryKey) {
    const std::string file = write("pelgo.ini",
                                   "[SYS_CHECK]\r\nPRINT=1\r\nBALANCE=1\r\nSCREEN=1\r\n"
                                   "[BALANCE_TYPE]\r\nCODE_TYPE=2\r\nCODE_FLAG=21\r\nCODE_STORAGE=5\r\n"
                                   "CODE_WEIGHT=4\r\nCODE_MONEY=5\r\n[CLIENT_SCREEN]\r\nCOM=2\r\n"
                                   "[RECEIPT_PRINTER]\r\nKIND=3\r\nTARGET=192.168.1.50:9100\r\nPAPER=80\r\n"
                                   "BAUD=19200\r\nCASH_DRAWER=1\r\n");
    // The initialiser follows PelgoSettings' member order. CODE_FLAG is kept as the text "21",
    // while the other codes are read as numbers.
    EXPECT_EQ(ReadPelgoSettings(file),
              (PelgoSettings{1, 1, 1, 2, "21", 5, 4, 5, 2, "", 3, "192.168.1.50:9100", 80, 19200, 1}));
}

TEST_F(SettingsTest, PelgoIniReceiptPdfFolderIsOurOwnKeyAndOffByDefault) {
    EXPECT_EQ(ReadPelgoSettings(write("pelgo.ini", "[SYS_CHECK]\r\nPRINT=1\r\n")).receiptPdfDir, "");
    // Spaces around the equals sign and the surrounding quotes are dropped, and the GBK folder
    // name reads back as the original UTF-8.
    const std::string file = write("pelgo.ini", "[SYS_CHECK]\r\nRECEIPT_PDF_DIR = \"/srv/小票 副本\"\r\n");
    const PelgoSettings read = ReadPelgoSettings(file);
    EXPECT_EQ(read.receiptPdfDir, "/srv/小票 副本") << "a GBK folder name, quotes removed";
}

TEST_F(SettingsTest, PelgoIniPathIsInTheCurrentDirectory) {
    // The test does not create pelgo.ini, so only the path's folder and name are checked.
    std::optional<std::string> found = PelgoIniPath();
    ASSERT_TRUE(found);
    EXPECT_EQ(std::filesystem::path(*found).parent_path(), std::filesystem::current_path());
    EXPECT_EQ(std::filesystem::path(*found).filename(), "pelgo.ini");
}

TEST_F(SettingsTest, UserIniProxyKindsAndDefaults) {
    struct Case {
        const char* file;
        ProxySettings expected;
    };
    // 300 characters, longer than the 255 the reader keeps; see the check at the end.
    const std::string longHost(300, 'h');
    const Case cases[] = {
        {"", ProxySettings{}},
        {"[CONNECT]\r\nPROXY=1\r\n", {ProxyKind::Socks4, "", 1080, true, "", ""}},
        {"[CONNECT]\r\nPROXY=2\r\nSOCKETTYPE=5\r\nPROXYIP=p\r\n", ProxySettings{}},
        {"[CONNECT]\r\nPROXY=1\r\nSOCKETTYPE=3\r\nPROXYIP=proxy.lan\r\nPROXYPORT=3128\r\n",
         {ProxyKind::HttpTunnel, "proxy.lan", 3128, true, "", ""}},
        {"[CONNECT]\r\nPROXY=1\r\nSOCKETTYPE=5\r\nANONYMOUS=0\r\nPROXYUSERNAME=张三\r\nPROXYPASSWD=pw\r\n",
         {ProxyKind::Socks5, "", 1080, false, "张三", "pw"}},
        {"[CONNECT]\r\nPROXY=1\r\nSOCKETTYPE=4\r\nANONYMOUS=2\r\n",
         {ProxyKind::Socks4, "", 1080, false, "", ""}},
        {"[CONNECT]\r\nPROXY=1\r\nSOCKETTYPE=9\r\nPROXYIP=p\r\n",
         {ProxyKind::Direct, "p", 1080, true, "", ""}},
        {"[CONNECT]\r\nPROXY=1\r\nANONYMOUS=1\r\nPROXYUSERNAME=u\r\n",
         {ProxyKind::Socks4, "", 1080, true, "", ""}},
    };
    for (const Case& c : cases) {
        // Each case reads into fresh defaults, because the reader keeps earlier fields when the
        // proxy is off.
        ProxySettings read;
        ReadProxySettings(write("user.ini", c.file), read);
        EXPECT_EQ(read, c.expected) << c.file;
    }
    ProxySettings cut;
    ReadProxySettings(write("user.ini", "[CONNECT]\r\nPROXY=1\r\nPROXYIP=" + longHost + "\r\n"), cut);
    EXPECT_EQ(cut.host, longHost.substr(0, 255));
}

TEST_F(SettingsTest, ProxyOffKeepsTheEarlierProxyFields) {
    ProxySettings settings{ProxyKind::Socks5, "proxy.lan", 1081, false, "u", "p"};
    // PROXY=0 changes only the kind. The earlier host, port and credentials survive even though
    // the file gives another PROXYIP.
    ReadProxySettings(write("user.ini", "[CONNECT]\r\nPROXY=0\r\nPROXYIP=other\r\n"), settings);
    EXPECT_EQ(settings, (ProxySettings{ProxyKind::Direct, "proxy.lan", 1081, false, "u", "p"}));
    // A missing file behaves the same way: Direct, with the earlier fields kept.
    ReadProxySettings(path("missing.ini"), settings);
    EXPECT_EQ(settings.kind, ProxyKind::Direct);
    EXPECT_EQ(settings.host, "proxy.lan");
}

TEST_F(SettingsTest, IspListIsReadInChildOrderWithMissingAttributesReported) {
    const std::string file =
        write("isp.xml",
              "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\" ?>\n"
              "<ISP>\n"
              "<TELECOM TABLE_DATA_SERVER_IP=\"10.0.0.1\" TABLE_DATA_SERVER_PORT=\"9000\" "
              "UPLOAD_HOST=\"img.lan\" UPLOAD_URL=\"/up\">电信</TELECOM>\n"
              "<BACKUP TABLE_DATA_SERVER_IP=\"backup.lan\" TABLE_DATA_SERVER_PORT=\"9001\" "
              "UPLOAD_URL=\"/up\">备用</BACKUP>\n"
              "</ISP>");
    std::optional<std::vector<IspEntry>> list = ReadIspList(file);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    // BACKUP sorts before TELECOM although the file lists TELECOM first. The missing UPLOAD_HOST
    // comes back as nullopt rather than an empty string.
    EXPECT_EQ((*list)[0], (IspEntry{"BACKUP", "备用", "backup.lan", 9001, std::nullopt, "/up"}))
        << "without _OrderIndex the entries come in name order";
    EXPECT_EQ((*list)[1], (IspEntry{"TELECOM", "电信", "10.0.0.1", 9000, "img.lan", "/up"}));
}

TEST_F(SettingsTest, ChineseNamedIspEntriesReadBackInOrderIndexOrder) {
    const std::string file =
        write("isp.xml",
              "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\" ?>\n"
              "<网络列表>\n"
              "<联通 _OrderIndex=\"2\" TABLE_DATA_SERVER_IP=\"服务器.lan\" TABLE_DATA_SERVER_PORT=\"7001\" "
              "UPLOAD_HOST=\"图片.lan\" UPLOAD_URL=\"/上传\">联通线路</联通>\n"
              "<电信 _OrderIndex=\"1\" TABLE_DATA_SERVER_IP=\"1.2.3.4\" TABLE_DATA_SERVER_PORT=\"7000\" "
              "UPLOAD_HOST=\"img\" UPLOAD_URL=\"/u\">电信线路</电信>\n"
              "</网络列表>");
    std::optional<std::vector<IspEntry>> list = ReadIspList(file);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    // The _OrderIndex values 1 and 2 override the file order, placing 电信 first.
    EXPECT_EQ((*list)[0], (IspEntry{"电信", "电信线路", "1.2.3.4", 7000, "img", "/u"}));
    EXPECT_EQ((*list)[1], (IspEntry{"联通", "联通线路", "服务器.lan", 7001, "图片.lan", "/上传"}));

    // Looks the entry up by element name, with the Chinese name matched after the GBK round trip.
    std::optional<ServerAddress> server = ReadServerAddress(file, "联通", kServerHostAttr, kServerPortAttr);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->host, "服务器.lan");
    EXPECT_EQ(server->port, 7001);
}

TEST_F(SettingsTest, ServerAddressNeedsFileEntryAndBothAttributes) {
    const std::string file =
        write("isp.xml",
              "<ISP><A TABLE_DATA_SERVER_IP=\"h\" TABLE_DATA_SERVER_PORT=\"1\"/>"
              "<B TABLE_DATA_SERVER_IP=\"h\"/><C TABLE_DATA_SERVER_PORT=\"1\"/>"
              "<D><E TABLE_DATA_SERVER_IP=\"deep\" TABLE_DATA_SERVER_PORT=\"2\"/></D></ISP>");
    EXPECT_TRUE(ReadServerAddress(file, "A", kServerHostAttr, kServerPortAttr));
    // A comma-separated name walks into nested elements: D, then its child E.
    std::optional<ServerAddress> nested = ReadServerAddress(file, "D,E", kServerHostAttr, kServerPortAttr);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->host, "deep");
    EXPECT_FALSE(ReadServerAddress(file, "B", kServerHostAttr, kServerPortAttr)) << "no port";
    EXPECT_FALSE(ReadServerAddress(file, "C", kServerHostAttr, kServerPortAttr)) << "no host";
    EXPECT_FALSE(ReadServerAddress(file, "Z", kServerHostAttr, kServerPortAttr)) << "no entry";
    EXPECT_FALSE(ReadServerAddress(path("none.xml"), "A", kServerHostAttr, kServerPortAttr)) << "no file";
    EXPECT_FALSE(ReadIspList(path("none.xml")));
    // An unclosed element makes the whole list read fail rather than return partial entries.
    EXPECT_FALSE(ReadIspList(write("bad.xml", "<ISP><A></ISP>"))) << "malformed";
}
