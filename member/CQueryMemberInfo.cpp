/*
 * A frameless tool window that looks members up for one requesting dialog at a time and shows the
 * matches. startLookup records the requester and the query, places the window against the right
 * edge of the owner and sends QUERY_MEMBER. The reply fills up to kMaxRows rows, each with a
 * number, the info text and a photo. A single match is chosen at once; otherwise the requester
 * hears that none is chosen until a click in the check or photo column. Photos are loaded after
 * the reply has been handled, queued on the event loop, from a cache folder under the current
 * directory and fetched over HTTP when missing. m_lookupGeneration goes up with each clearResults,
 * which lets a queued or running photo load see that newer results have replaced the rows and
 * stop.
 */
#include "member/CQueryMemberInfo.h"

#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaObject>

#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/HttpDownload.h"
#include "common/Paths.h"
#include "member/MemberLookupRules.h"
#include "protocol/Packet.h"
#include "ui_CQueryMemberInfo.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

// The pictures of a static library are registered by hand (outside any namespace).
static void initMemberResources() {
    Q_INIT_RESOURCE(member);
}

namespace Member {
namespace {

constexpr QRgb kEvenRowColour = qRgb(255, 236, 139);
constexpr QRgb kOddRowColour = qRgb(240, 255, 240);
constexpr int kListFontHeight = 12;
// This is the smallest size of the zero-filled path buffer handed to the download, whatever the
// path's length.
constexpr int kMinPathBuffer = 260;

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// The largest font up to kListFontHeight whose lines lie closer than kLineHeight (text layout rounds the
// fractional line height up), so that a row of n lines shows them all.
int infoFontHeight() {
    // The sizes are tried from 12 down to 9, and 8 is returned untested when none fits. For
    // example, when 12 and 11 give lines of at least kLineHeight and 10 does not, the answer is
    // 10.
    for (int height = kListFontHeight; height > 8; --height) {
        const QFontMetricsF metrics(WexoWidgets::songtiFont(height, false));
        if (std::ceil(metrics.height()) < CQueryMemberInfo::kLineHeight) return height;
    }
    return 8;
}

QImage loadResourceImage(const char* path) {
    // A picture that cannot be loaded gives a null image, which later yields no picture in the
    // photo cell.
    QImage image(QString::fromLatin1(path));
    return image;
}

}  // namespace

CQueryMemberInfo::CQueryMemberInfo(LookupWindowServices services, QWidget* parent)
    : WexoWidgets::CMagnetDialog(parent, Qt::Tool | Qt::FramelessWindowHint),
      m_services(std::move(services)),
      m_form(std::make_unique<Ui::CQueryMemberInfo>()),
      m_fetchPhoto(&CQueryMemberInfo::fetchPhotoOverHttp) {
    // The resources are registered before the silhouettes are read from them.
    initMemberResources();
    (void)WexoWidgets::loadDialogForm(*m_form, *this, {kList});
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    WexoWidgets::paintClientArea(*this);
    m_maleSilhouette = loadResourceImage(":/member/male-silhouette.jpg");
    m_femaleSilhouette = loadResourceImage(":/member/female-silhouette.jpg");
    setUpList();
}

CQueryMemberInfo::~CQueryMemberInfo() = default;

WexoWidgets::CListCtrlCl& CQueryMemberInfo::list() const {
    return *m_form->memberList;
}

void CQueryMemberInfo::setUpList() {
    using WexoWidgets::ColumnAlign;
    WexoWidgets::CListCtrlCl& members = list();
    members.InsertColumn(kCheckColumn, QStringLiteral("序号"), ColumnAlign::Left, 48);
    members.InsertColumn(kInfoColumn, QStringLiteral("信息"), ColumnAlign::Left, 188);
    members.InsertColumn(kPhotoColumn, QStringLiteral("照片"), ColumnAlign::Centre, 160);
    members.SetColumnType(kCheckColumn, WexoWidgets::kCheckBoxColumnType);
    members.SetColumnType(kPhotoColumn, 2);
    // Clicks do not toggle checks; only showRowChecked sets a check, so at most one row shows
    // checked.
    members.setToggleChecksOnClick(false);
    // Only the info rows use the fitted font size; the header keeps 12.
    members.SetFontSize(infoFontHeight(), 0);
    members.SetHeaderFont(kListFontHeight, 0);
    members.SetRowHeight(kInitialRowHeight);
    members.SetHighlightSelection(false);
    members.setShowGrid(true);
    members.setEditTriggers(QAbstractItemView::NoEditTriggers);
    members.setSelectionMode(QAbstractItemView::SingleSelection);
    members.setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(&members, &QTableWidget::cellClicked, this, &CQueryMemberInfo::onCellClicked);
}

void CQueryMemberInfo::startLookup(int requesterCode, MemberRequester* requester, const std::string& text,
                                   QWidget& owner, int offsetBelowTop, LookupText kind) {
    // A new requester replaces the old one, so the old one first hears that no member is chosen
    // for it.
    if (m_requester != requester) tellNoMemberChosen();
    m_lookupRequester = requesterCode;
    m_requester = requester;
    m_queryText = text;
    m_queryKind = kind;
    show();
    const QRect ownerFrame = owner.frameGeometry();
    // The window's left edge meets the owner's right edge, offsetBelowTop pixels below the owner's
    // top.
    move(ownerFrame.left() + ownerFrame.width(), ownerFrame.top() + offsetBelowTop);
    sendLookup();
}

void CQueryMemberInfo::sendLookup() {
    // The old rows go before the query is even checked, so an empty query also leaves an empty
    // list.
    clearResults();
    if (!m_queryText.empty() &&
        m_services.sender.send<Protocol::Command::QueryMember>(
            m_services.session, kQuerySelector, makeQueryMemberRequest(m_services.session, m_queryText, m_queryKind),
            {kPackFailed, kSendFailed}) == Protocol::SendResult::Sent)
        return;
    // This is reached for an empty query or a send that did not go out.
    tellNoMemberChosen();
}

void CQueryMemberInfo::tellNoMemberChosen() {
    // The requester stays: a click may still choose one of several members for it.
    if (m_requester) m_requester->onNoMemberChosen();
}

const Protocol::MemberRecord* CQueryMemberInfo::selectedRecord() const {
    // With -1 or an index past the records, nullptr is returned.
    if (m_selectedMember < 0 || m_selectedMember >= int(m_records.size())) return nullptr;
    return &m_records[size_t(m_selectedMember)];
}

void CQueryMemberInfo::clearSelection() {
    m_selectedMember = -1;
    list().ClearChecks();
    list().clearSelection();
    emit selectionChanged();
}

void CQueryMemberInfo::forgetRequester(const MemberRequester* requester) {
    // Only the current requester is forgotten, so a closing dialog cannot unset another dialog's
    // lookup.
    if (m_requester != requester) return;
    m_requester = nullptr;
    m_lookupRequester = kNoRequester;
}

void CQueryMemberInfo::clearResults() {
    // This bump makes any queued or running loadPhotos from earlier results stop.
    ++m_lookupGeneration;
    m_selectedMember = -1;
    m_records.clear();
    WexoWidgets::CListCtrlCl& members = list();
    members.clearRows();
    members.ClearChecks();
    members.ClearCellPictures();
    members.ClearCellBkColours();
    emit selectionChanged();
}

void CQueryMemberInfo::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body,
                               size_t length) {
    if (command == Protocol::Command::QueryMember && selector == kQuerySelector)
        onQueryMemberReply(body, length);
}

void CQueryMemberInfo::onQueryMemberReply(const uint8_t* body, size_t length) {
    Protocol::QueryMemberReply reply;
    // room caps how many members the parser takes.
    int room = kMaxRows;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        m_services.messageBoxes.information(this, QString::fromUtf8(kReplyUnreadable));
        tellNoMemberChosen();
        return;
    }
    if (reply.members.items.empty()) {
        m_services.messageBoxes.information(this, QString::fromUtf8(kNoMember));
        // An empty answer calls onNoMember, not onNoMemberChosen, and leaves the list as
        // sendLookup cleared it.
        if (m_requester) m_requester->onNoMember();
        return;
    }
    // Clearing again here also bumps the generation, so photo loads belonging to an earlier reply
    // stop.
    clearResults();
    for (const Protocol::MemberRecord& member : reply.members.items) {
        if (m_records.size() == size_t(kMaxRows)) break;
        m_records.push_back(withAmountsInYuan(member));
    }
    fillList();
    // Exactly one record is chosen on its own. With several, the requester waits for a click.
    if (m_records.size() == 1)
        chooseMember(0);
    else
        tellNoMemberChosen();
    // The photos load after control returns to the event loop, and only if no newer results have
    // cleared the list in between.
    const unsigned generation = m_lookupGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_lookupGeneration) loadPhotos();
        },
        Qt::QueuedConnection);
}

void CQueryMemberInfo::fillList() {
    WexoWidgets::CListCtrlCl& members = list();
    int mostLines = 1;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const MemberInfoText info = memberInfoText(m_records[i], m_services.session);
        // The info text ends with a line feed; the cell shows the lines without an empty one below.
        QString shown = qtext(info.text);
        if (shown.endsWith('\n')) shown.chop(1);
        const int row = members.appendRow({QString::number(i + 1), shown, QString()});
        // Row 0 counts as even, so the colours alternate starting with the even colour.
        const QColor colour(row % 2 == 0 ? kEvenRowColour : kOddRowColour);
        for (int column = 0; column < 3; ++column) members.SetCellBkColour(column, row, colour);
        mostLines = std::max(mostLines, info.lineCount);
    }
    // Every row gets the same height, which stays until the next results set it.
    members.SetRowHeight(kLineHeight * mostLines);
    const int width = members.viewport()->width();
    // The widths are 12, 47 and 40 percent of the viewport, rounded down. A 400-pixel viewport
    // gives 48, 188 and 160.
    members.setColumnWidth(kCheckColumn, width * 12 / 100);
    members.setColumnWidth(kInfoColumn, width * 47 / 100);
    members.setColumnWidth(kPhotoColumn, width * 40 / 100);
}

void CQueryMemberInfo::onCellClicked(int row, int column) {
    // Clicks in the info column never choose a member.
    if (column != kCheckColumn && column != kPhotoColumn) return;
    if (row < 0 || row >= int(m_records.size())) return;
    chooseMember(row);
}

void CQueryMemberInfo::chooseMember(int index) {
    if (index < 0 || index >= int(m_records.size())) return;
    m_selectedMember = index;
    showRowChecked(index);
    // selectionChanged is sent before the callbacks run.
    emit selectionChanged();
    // A copy: the callbacks may start a new lookup, which empties the records.
    const Protocol::MemberRecord chosen = m_records[size_t(index)];
    const std::string text = m_queryText;
    // The hand-over runs only when it is set, a cashier-mode callback exists and it reports
    // kTouchCashierMode. It runs before the requester hears of the choice.
    if (m_touchHandOver && m_services.cashierMode && m_services.cashierMode() == kTouchCashierMode)
        m_touchHandOver(text, chosen);
    if (m_requester) m_requester->onMemberChosen(chosen);
}

void CQueryMemberInfo::showRowChecked(int row) {
    WexoWidgets::CListCtrlCl& members = list();
    members.ClearChecks();
    members.SetCheck(row, kCheckColumn, 1);
    members.selectRow(row);
    members.viewport()->update();
}

void CQueryMemberInfo::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The rows stay drawn, but with m_records empty later clicks find no record and are
            // ignored.
            m_records.clear();
            clearSelection();
            return;
        case Qt::Key_Escape:
            // Escape is swallowed, so the key never reaches the base handler.
            return;
        default:
            CMagnetDialog::keyPressEvent(event);
    }
}

void CQueryMemberInfo::loadPhotos() {
    const std::optional<std::string> folder = WexoCommon::CurrentDirectory();
    if (!folder) return;
    const std::string cache = WexoCommon::JoinPath(*folder, kCacheFolder);
    std::error_code error;
    std::filesystem::create_directories(cache, error);
    // A create error or a path that is not a folder ends the load with a message and no photos.
    if (error || !std::filesystem::is_directory(cache)) {
        m_services.messageBoxes.information(this, QString::fromUtf8(kCacheFolderFailed));
        return;
    }
    // Without an uploadHost callback the host is empty.
    const std::string host = m_services.uploadHost ? m_services.uploadHost() : std::string();
    const unsigned generation = m_lookupGeneration;
    WexoWidgets::CListCtrlCl& members = list();
    for (size_t i = 0; i < m_records.size(); ++i) {
        const QImage picture = photoFor(m_records[i], cache, host);
        // photoFor may wait on a download, so the generation is checked again after every photo.
        if (generation != m_lookupGeneration) return;  // a new lookup started meanwhile
        if (!picture.isNull()) members.SetCellPicture(int(i), kPhotoColumn, picture);
        // Once the window is hidden the load stops, and the photo just set gets no cell text.
        if (!isVisible()) return;
        if (!picture.isNull()) members.setItemText(int(i), kPhotoColumn, QString::fromLatin1(kPhotoCellText));
    }
}

QImage CQueryMemberInfo::photoFor(const Protocol::MemberRecord& member, const std::string& cacheFolder,
                                  const std::string& host) {
    // Sex 1 picks the male silhouette; every other value picks the female one.
    const QImage& silhouette = member.sex == 1 ? m_maleSilhouette : m_femaleSilhouette;
    if (usesDefaultPhoto(member.photoName)) return silhouette;
    const std::optional<std::string> name = photoCacheName(member.photoName);
    if (!name) return silhouette;
    const std::string path = WexoCommon::JoinPath(cacheFolder, *name);
    // A missing file that cannot be fetched gives a null image, so the row gets no picture at all
    // rather than a silhouette.
    if (!std::filesystem::exists(path) && !m_fetchPhoto(photoUrl(host, member.photoName), path)) return {};
    QFile file(QString::fromStdString(path));
    QImage picture;
    if (file.open(QIODevice::ReadOnly)) picture = QImage::fromData(file.readAll());
    if (picture.isNull()) {
        // A broken cache file is dropped so that the next lookup fetches the photo again.
        std::error_code error;
        std::filesystem::remove(path, error);
        return silhouette;
    }
    return picture;
}

bool CQueryMemberInfo::fetchPhotoOverHttp(const std::string& url, const std::string& path) {
    // The buffer holds the path plus at least one zero byte, so the copied path always ends in a
    // terminator.
    std::vector<char> localPath(std::max<size_t>(path.size() + 1, kMinPathBuffer), '\0');
    path.copy(localPath.data(), path.size());
    WexoCommon::DownloadRequest request{};
    request.size = WexoCommon::kDownloadRequestSize;
    request.flags = WexoCommon::DL_TIMEOUT | WexoCommon::DL_DELETE_ON_ERROR;
    request.url = url.c_str();
    request.localPath = localPath.data();
    request.localPathCapacity = uint32_t(localPath.size());
    request.timeoutMs = kPhotoTimeoutMs;
    return WexoCommon::HttpDownload(&request);
}

}  // namespace Member
