// The member lookup window (dialog 192): a frameless list of up to five members found for the card or mobile
// number typed in a member dialog, docked against that dialog's right edge. A click in the check or photo
// column (or a single result) selects a member and tells the requesting dialog; member dialogs read the
// selected record at OK. Photos come from the photo service (http://<uploadHost>/tupian/<name>) through
// the cache folder "temp" under the current directory, after the list is shown; members without a photo
// show a silhouette by sex.
//
// One window serves the whole application. Replies reach it on the window thread (it is the reply handler
// of QUERY_MEMBER, selector 0).
#pragma once

#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "member/MemberLookupRules.h"
#include "member/MemberRequester.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/RequestSender.h"
#include "protocol/messages/MemberLookupMessages.h"
#include "protocol/messages/SessionMessages.h"
#include "widgets/CListCtrlCl.h"
#include "widgets/MagnetDialog.h"
#include "widgets/MessageBoxService.h"

namespace Ui {
class CQueryMemberInfo;
}

namespace Member {

// Downloads `url` into the file `path`; false (and no file) when it fails.
using PhotoFetcher = std::function<bool(const std::string& url, const std::string& path)>;
// The touch cashier takes over the chosen member and the text that found it.
using TouchHandOver = std::function<void(const std::string& queryText, const Protocol::MemberRecord& member)>;

// Everything the window uses and does not own; each must outlive the window.
struct LookupWindowServices {
    const Protocol::SessionInfo& session;
    Protocol::RequestSender& sender;
    WexoWidgets::MessageBoxService& messageBoxes;
    // The photo host (UPLOAD_HOST of the network chosen at login), read at every photo load.
    std::function<std::string()> uploadHost;
    // The application's cashier mode; 3 hands chosen members over to the touch cashier.
    std::function<int()> cashierMode;
};

class CQueryMemberInfo final : public WexoWidgets::CMagnetDialog, public Protocol::ReplyHandler {
    Q_OBJECT
public:
    static constexpr int kDialogId = 192;
    static constexpr int kList = 1256;
    static constexpr int kMaxRows = 5;
    static constexpr uint32_t kQuerySelector = 0;
    static constexpr int kCheckColumn = 0;
    static constexpr int kInfoColumn = 1;
    static constexpr int kPhotoColumn = 2;
    static constexpr int kLineHeight = 14;
    static constexpr int kInitialRowHeight = 100;
    static constexpr int kTouchCashierMode = 3;
    static constexpr int kPhotoTimeoutMs = 300000;

    static constexpr char kCacheFolder[] = "temp";
    static constexpr char kPackFailed[] = "查询会员协议打包出错了!";
    static constexpr char kSendFailed[] = "查询会员信息包发送失败!";
    static constexpr char kReplyUnreadable[] = "查询会员信息获取包解析失败!";
    static constexpr char kNoMember[] = "会员不存在!";
    static constexpr char kCacheFolderFailed[] = "创建目录失败";
    static constexpr char kPhotoCellText[] = "image";

    explicit CQueryMemberInfo(LookupWindowServices services, QWidget* parent = nullptr);
    ~CQueryMemberInfo() override;

    // Starts a lookup for `requester` (may be null: no callback) from the dialog `owner`: remembers the code
    // and the text, shows the window, puts it against the owner's right edge `offsetBelowTop` pixels below
    // the owner's top (snapped, so it follows the owner) and sends the lookup. The requester of a lookup
    // still running is told first that no member will be chosen for it (onNoMemberChosen).
    void startLookup(int requesterCode, MemberRequester* requester, const std::string& text, QWidget& owner,
                     int offsetBelowTop, LookupText kind = LookupText::Typed);
    // Forgets the selection, the records, the rows and the photos, then sends QUERY_MEMBER for the query
    // text unless it is empty. The requester is told when nothing went out.
    void sendLookup();

    // The selected member, or null.
    [[nodiscard]] const Protocol::MemberRecord* selectedRecord() const;
    [[nodiscard]] int selectedMember() const { return m_selectedMember; }
    // No member selected; the rows stay.
    void clearSelection();
    // A dialog going away: it is no longer told about choices.
    void forgetRequester(const MemberRequester* requester);

    [[nodiscard]] const std::vector<Protocol::MemberRecord>& records() const { return m_records; }
    [[nodiscard]] int lookupRequester() const { return m_lookupRequester; }
    [[nodiscard]] const std::string& queryText() const { return m_queryText; }
    [[nodiscard]] WexoWidgets::CListCtrlCl& list() const;

    // The QUERY_MEMBER reply: refills records and rows, selects a single result, then queues the photo load.
    void onQueryMemberReply(const uint8_t* body, size_t length);
    // A click in a cell: in the check or photo column of a member's row it makes that member the only
    // selected one.
    void onCellClicked(int row, int column);
    // Makes `index` of records the selected member and tells the touch cashier and the requester.
    void chooseMember(int index);
    // Puts a photo (or the silhouette) into every row, fetching the photos not yet in the cache.
    void loadPhotos();

    void setTouchHandOver(TouchHandOver handOver) { m_touchHandOver = std::move(handOver); }
    // Replaces the HTTP download of photos (tests count requests through it).
    void setPhotoFetcher(PhotoFetcher fetcher) { m_fetchPhoto = std::move(fetcher); }
    [[nodiscard]] static bool fetchPhotoOverHttp(const std::string& url, const std::string& path);

    [[nodiscard]] const QImage& maleSilhouette() const { return m_maleSilhouette; }
    [[nodiscard]] const QImage& femaleSilhouette() const { return m_femaleSilhouette; }

    // ReplyHandler
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

signals:
    // The selected member may have changed (another chosen, none, or a new lookup begun). Dialogs that
    // show a member's goods drop them.
    void selectionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setUpList();
    void clearResults();
    void fillList();
    void showRowChecked(int row);
    // Tells the requester that no member will be chosen for it on its own.
    void tellNoMemberChosen();
    [[nodiscard]] QImage photoFor(const Protocol::MemberRecord& member, const std::string& cacheFolder,
                                  const std::string& host);

    LookupWindowServices m_services;
    std::unique_ptr<Ui::CQueryMemberInfo> m_form;
    QImage m_maleSilhouette;
    QImage m_femaleSilhouette;
    PhotoFetcher m_fetchPhoto;
    TouchHandOver m_touchHandOver;

    int m_lookupRequester = kNoRequester;
    MemberRequester* m_requester = nullptr;
    std::string m_queryText;
    LookupText m_queryKind = LookupText::Typed;
    std::vector<Protocol::MemberRecord> m_records;
    int m_selectedMember = -1;
    unsigned m_lookupGeneration = 0;  // a queued photo load belongs to the lookup it was queued for
};

}  // namespace Member
