// The local settings files next to the program: pelgo.ini (counter settings), user.ini (proxy) and
// isp.xml (the servers the cashier may log in to). All texts are UTF-8 here; the files are GBK.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace WexoCommon {

inline constexpr char kPelgoIniName[] = "pelgo.ini";
inline constexpr char kUserIniName[] = "user.ini";
inline constexpr char kIspXmlName[] = "isp.xml";

// pelgo.ini sections and keys.
namespace PelgoKey {
inline constexpr char kSysCheck[] = "SYS_CHECK";
inline constexpr char kPrint[] = "PRINT";
inline constexpr char kBalance[] = "BALANCE";
inline constexpr char kScreen[] = "SCREEN";
inline constexpr char kBalanceType[] = "BALANCE_TYPE";
inline constexpr char kCodeType[] = "CODE_TYPE";
inline constexpr char kCodeFlag[] = "CODE_FLAG";
inline constexpr char kCodeStorage[] = "CODE_STORAGE";
inline constexpr char kCodeWeight[] = "CODE_WEIGHT";
inline constexpr char kCodeMoney[] = "CODE_MONEY";
inline constexpr char kClientScreen[] = "CLIENT_SCREEN";
inline constexpr char kCom[] = "COM";
inline constexpr char kReceiptPdfDir[] = "RECEIPT_PDF_DIR";
// Our own section: the counter's receipt printer when it is driven directly.
inline constexpr char kReceiptPrinter[] = "RECEIPT_PRINTER";
inline constexpr char kPrinterKind[] = "KIND";
inline constexpr char kPrinterTarget[] = "TARGET";
inline constexpr char kPaperWidth[] = "PAPER";
inline constexpr char kPrinterBaud[] = "BAUD";
inline constexpr char kCashDrawer[] = "CASH_DRAWER";
}  // namespace PelgoKey

// CODE_FLAG is read with a buffer of this many bytes.
inline constexpr size_t kCodeFlagBufferSize = 128;
// RECEIPT_PDF_DIR and RECEIPT_PRINTER/TARGET are read with a buffer of this many bytes.
inline constexpr size_t kReceiptPdfDirBufferSize = 4096;
inline constexpr int kDefaultPaperWidth = 58;
inline constexpr int kDefaultPrinterBaud = 9600;

// Every key of pelgo.ini; a missing file or key reads as 0 (texts as empty, PAPER as 58, BAUD as 9600).
struct PelgoSettings {
    int print = 0;         // SYS_CHECK/PRINT: 1 = choose the printer before each receipt
    int balance = 0;       // SYS_CHECK/BALANCE: 1 = decode scale barcodes
    int screen = 0;        // SYS_CHECK/SCREEN: 1 = drive the customer display
    int codeType = 0;      // BALANCE_TYPE/CODE_TYPE
    std::string codeFlag;  // BALANCE_TYPE/CODE_FLAG
    int codeStorage = 0;   // BALANCE_TYPE/CODE_STORAGE
    int codeWeight = 0;    // BALANCE_TYPE/CODE_WEIGHT
    int codeMoney = 0;     // BALANCE_TYPE/CODE_MONEY
    int com = 0;           // CLIENT_SCREEN/COM: serial port number of the customer display
    // SYS_CHECK/RECEIPT_PDF_DIR (our own key): a folder for a PDF copy of every receipt; empty: none
    std::string receiptPdfDir;
    // RECEIPT_PRINTER (our own keys): how receipts reach the printer.
    int printerKind = 0;  // KIND: 0 the system printer, 1 a device file, 2 a serial port, 3 host:port
    std::string printerTarget;                  // TARGET: the device file, the serial port or host:port
    int paperWidth = kDefaultPaperWidth;        // PAPER: 58 or 80 (mm)
    int printerBaud = kDefaultPrinterBaud;      // BAUD: of a serial port
    int cashDrawer = 0;                         // CASH_DRAWER: 1 = open the drawer when paid in cash
    bool operator==(const PelgoSettings&) const = default;
};

// The path of pelgo.ini in the process's current directory; nullopt when that cannot be determined.
std::optional<std::string> PelgoIniPath();
PelgoSettings ReadPelgoSettings(const std::string& path);

enum class ProxyKind { Direct = 0, Socks4 = 1, Socks5 = 2, HttpTunnel = 3 };

// user.ini, section CONNECT.
struct ProxySettings {
    ProxyKind kind = ProxyKind::Direct;
    std::string host;
    int port = 1080;
    bool anonymous = true;
    std::string userName;
    std::string password;
    bool operator==(const ProxySettings&) const = default;
};

// Updates `settings` from user.ini. PROXY other than 1 (or a missing file) only sets the kind to direct
// and keeps the other fields; user name and password are read only when ANONYMOUS is not 1.
void ReadProxySettings(const std::string& path, ProxySettings& settings);

// One network of isp.xml. Attributes that the entry lacks are nullopt.
struct IspEntry {
    std::string name;                       // element name: the entry's identifier
    std::string label;                      // element text: shown in the login dialog's network list
    std::optional<std::string> serverHost;  // TABLE_DATA_SERVER_IP
    std::optional<int> serverPort;          // TABLE_DATA_SERVER_PORT
    std::optional<std::string> uploadHost;  // UPLOAD_HOST
    std::optional<std::string> uploadUrl;   // UPLOAD_URL
    bool operator==(const IspEntry&) const = default;
};

inline constexpr char kServerHostAttr[] = "TABLE_DATA_SERVER_IP";
inline constexpr char kServerPortAttr[] = "TABLE_DATA_SERVER_PORT";
inline constexpr char kUploadHostAttr[] = "UPLOAD_HOST";
inline constexpr char kUploadUrlAttr[] = "UPLOAD_URL";

// The entries of isp.xml in the order the tree lists its root's children (by _OrderIndex when every
// entry has one, else by name); nullopt when the file cannot be loaded.
std::optional<std::vector<IspEntry>> ReadIspList(const std::string& path);

struct ServerAddress {
    std::string host;
    int port = 0;
};

// The server of the entry at `entryPath` (names separated by ","), read from the attributes `hostAttr`
// and `portAttr`; nullopt when the file, the entry or either attribute is missing.
std::optional<ServerAddress> ReadServerAddress(const std::string& path, const std::string& entryPath,
                                               const std::string& hostAttr, const std::string& portAttr);

}  // namespace WexoCommon
