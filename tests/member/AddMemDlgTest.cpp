// Member registration driven through its real widgets on the offscreen platform: the pages as the
// merchant's bits lay them out, the list replies, the region drop-downs, the identity number, Enter and
// Escape inside a page, the photo from the test camera, and a member opened with a photo against the back
// office. Screenshots of the three pages and of the camera dialog go to build/screenshots/.
#include "tests/member/AddMemDlgFixture.h"

using namespace Member;
using MemberTests::AddMemDlgTest;
using MemberTests::utf8;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
namespace fs = std::filesystem;

namespace {

using MemberTests::kAdvisersCode;
using MemberTests::kCardNamesCode;
using MemberTests::kPackagesCode;
using MemberTests::saveScreenshot;
using MemberTests::writeCameraFrame;

TEST_F(AddMemDlgTest, TheMerchantsBitsLayOutPageOneAndChooseTheRequests) {
    // Everything on: seventeen rows one every 45 pixels, starred labels, captions, the four kind radios.
    CAddMemDlg& dialog = open();
    EXPECT_EQ(dialog.windowTitle(), utf8("会员开卡"));
    EXPECT_EQ(dialog.pages().tabText(0), utf8("卡密信息"));
    EXPECT_EQ(dialog.pages().tabText(1), utf8("基本信息"));
    EXPECT_EQ(dialog.pages().tabText(2), utf8("补充信息"));
    // Row n sits at 10 + n×45; the last extension edit is the seventeenth row (index 16), at 10 +
    // 720 = 730.
    EXPECT_EQ(control(CAddMemDlgTab1::kExtensionEdits[4]).y(), 10 + 16 * 45);
    EXPECT_EQ(label(CAddMemDlgTab1::kMobileEdit), utf8("手机号码*:"));
    EXPECT_EQ(label(CAddMemDlgTab1::kQueryPasswordEdit), utf8("查询密码*:"));
    EXPECT_EQ(label(CAddMemDlgTab1::kSwipePasswordEdit), utf8("刷卡密码*:"));
    EXPECT_EQ(label(CAddMemDlgTab1::kAdviserBox), utf8("业务顾问*:"));
    EXPECT_EQ(label(CAddMemDlgTab1::kExtensionEdits[0]), utf8("生日*"));
    EXPECT_EQ(label(CAddMemDlgTab1::kExtensionEdits[4]), utf8("备注*"));
    for (int id : CAddMemDlgTab1::kCardKindRadios) EXPECT_TRUE(control(id).isVisible()) << id;
    EXPECT_EQ(dialog.personalPage().findChild<QLabel*>("fullNameLabel")->text(), utf8("真实姓名*:"));
    EXPECT_EQ(dialog.personalPage().findChild<QLabel*>("identityLabel")->text(), utf8("身份证号*:"));
    // One GET_CARD_NAMES, GET_SALES_ADVISERS and GET_PACKAGES, all with selector 1.
    const auto names = MemberTests::sentRequests<Protocol::GetCardNamesRequest>(m_sink, kCardNamesCode);
    const auto advisers = MemberTests::sentRequests<Protocol::GetSalesAdvisersRequest>(m_sink, kAdvisersCode);
    const auto packages = MemberTests::sentRequests<Protocol::GetPackagesRequest>(m_sink, kPackagesCode);
    ASSERT_EQ(names.size(), 1u);
    ASSERT_EQ(advisers.size(), 1u);
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(names[0].inner.selector, 1u);
    EXPECT_EQ(names[0].body.merchantCode, "M0001");
    EXPECT_EQ(advisers[0].inner.selector, 1u);
    // The adviser request is compared whole, so every other field must keep its default value.
    Protocol::GetSalesAdvisersRequest expectedAdvisers;
    expectedAdvisers.merchantCode = "M0001";
    expectedAdvisers.shopCode = "S01";
    expectedAdvisers.endRow = 100;
    EXPECT_EQ(advisers[0].body, expectedAdvisers);
    EXPECT_EQ(packages[0].inner.selector, 1u);
    EXPECT_EQ(packages[0].body.shopCode, "S01");

    // The lists are given before the screenshots so the drop-downs show entries.
    giveLists();
    for (int page = 0; page < 3; ++page) {
        dialog.pages().setCurrentIndex(page);
        saveScreenshot(dialog, QStringLiteral("registration-page%1.png").arg(page + 1));
    }

    // Only 积分卡, no IC cards, swipe passwords, validity, referrer, advisers, packages or discount, two
    // extension fields: the rows close up and no kind radio shows.
    m_dialog.reset();
    m_sink.packets.clear();
    m_session.memberAuthMode = 1;
    m_session.featureFlags = 0x2;
    m_session.modeFlags = 0;
    m_session.menuRights2 = 0;
    m_session.registrationFields = 0;
    m_session.memberFieldMask = 0x5;
    m_session.memberFieldLabels = "生日+单位";
    open();
    // The six rows still shown close up in this order. For example, kExtensionEdits[2] is the
    // sixth row, at 10 + 5×45 = 235, and its label sits at the same y.
    const int rows[] = {CAddMemDlgTab1::kCardNumberEdit, CAddMemDlgTab1::kCardNameBox, CAddMemDlgTab1::kMobileEdit,
                        CAddMemDlgTab1::kQueryPasswordEdit, CAddMemDlgTab1::kExtensionEdits[0],
                        CAddMemDlgTab1::kExtensionEdits[2]};
    for (size_t row = 0; row < std::size(rows); ++row) {
        EXPECT_TRUE(control(rows[row]).isVisible()) << rows[row];
        EXPECT_EQ(control(rows[row]).y(), 10 + int(row) * 45) << rows[row];
        EXPECT_EQ(m_dialog->cardPage().labelOf(rows[row])->y(), 10 + int(row) * 45) << rows[row];
    }
    for (int id : {CAddMemDlgTab1::kIcSerialEdit, CAddMemDlgTab1::kSwipePasswordEdit, CAddMemDlgTab1::kValidFromDate,
                   CAddMemDlgTab1::kReferrerEdit, CAddMemDlgTab1::kAdviserBox, CAddMemDlgTab1::kPackageBox,
                   CAddMemDlgTab1::kDiscountEdit, CAddMemDlgTab1::kExtensionEdits[1], CAddMemDlgTab1::kCardKindRadios[1]})
        EXPECT_FALSE(control(id).isVisible()) << id;
    // The text itself changes, not only the star; the extension label "单位" is the second part of
    // the "+"-separated memberFieldLabels.
    EXPECT_EQ(label(CAddMemDlgTab1::kMobileEdit), utf8("手机号:"));
    EXPECT_EQ(label(CAddMemDlgTab1::kExtensionEdits[2]), utf8("单位"));
    // Card names are still requested once, but the adviser and package requests are no longer
    // sent.
    EXPECT_EQ(MemberTests::sentRequests<Protocol::GetCardNamesRequest>(m_sink, kCardNamesCode).size(), 1u);
    EXPECT_THAT(MemberTests::sentRequests<Protocol::GetSalesAdvisersRequest>(m_sink, kAdvisersCode), IsEmpty());
    EXPECT_THAT(MemberTests::sentRequests<Protocol::GetPackagesRequest>(m_sink, kPackagesCode), IsEmpty());
}

TEST_F(AddMemDlgTest, ListRepliesFillTheDropDowns) {
    CAddMemDlg& dialog = open();
    giveLists();
    auto& names = control<QComboBox>(CAddMemDlgTab1::kCardNameBox);
    ASSERT_EQ(names.count(), 2);
    EXPECT_EQ(names.currentText(), utf8("金卡"));
    QComboBox& advisers = dialog.cardPage().adviserBox();
    ASSERT_EQ(advisers.count(), 2);
    EXPECT_EQ(advisers.currentIndex(), 0);
    EXPECT_EQ(advisers.currentText(), utf8("王顾问"));
    // Column 0 of the adviser list shows a one-based row number, so the second adviser (row 1)
    // shows "2".
    EXPECT_EQ(WexoWidgets::multiColumnText(advisers, 1, 0), "2");
    EXPECT_EQ(WexoWidgets::multiColumnText(advisers, 1, 1), utf8("李顾问"));
    EXPECT_EQ(WexoWidgets::multiColumnText(advisers, 1, 2), "13700002222");
    QComboBox& packages = dialog.cardPage().packageBox();
    EXPECT_EQ(packages.currentText(), utf8("美发套餐"));
    EXPECT_EQ(WexoWidgets::multiColumnText(packages, 0, 1), utf8("A套餐"));
    // Three months show as "三个月" but two as "2月"; both texts are pinned here.
    EXPECT_EQ(WexoWidgets::multiColumnText(packages, 0, 3), utf8("三个月"));
    EXPECT_EQ(WexoWidgets::multiColumnText(packages, 1, 3), utf8("2月"));
    // The selections reach the request.
    advisers.setCurrentIndex(1);
    packages.setCurrentIndex(1);
    const RegistrationForm form = dialog.readForm();
    EXPECT_EQ(form.cardName, std::optional<std::string>("金卡"));
    EXPECT_EQ(form.adviserKey, std::optional<std::string>("S002"));
    EXPECT_EQ(form.packageKey, "P2");

    // Two bytes cannot be decoded. Each handler shows its own parse-failure message, and the card
    // names already given stay in the list.
    const uint8_t unreadable[] = {0, 1};
    dialog.onCardNamesReply(unreadable, sizeof unreadable);
    dialog.onAdvisersReply(unreadable, sizeof unreadable);
    dialog.onPackagesReply(unreadable, sizeof unreadable);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("获取卡名称包解析失败!"), utf8("获取业务顾问包解析失败!"),
                                             utf8("获取套餐包解析失败!")));
    EXPECT_EQ(names.count(), 2);
}

TEST_F(AddMemDlgTest, RegionDropDownsFollowTheChosenProvinceAndCity) {
    CAddMemDlg& dialog = open();
    CAddMemDlgTab3& page = dialog.contactPage();
    // 35 entries: the prompt at index 0 followed by the provinces, with 北京 first.
    ASSERT_EQ(page.provinceBox().count(), 35);
    EXPECT_EQ(page.provinceBox().itemText(0), utf8("请选择省份"));
    EXPECT_EQ(page.provinceBox().itemText(1), utf8("北京"));
    const auto items = [](const QComboBox& box) {
        QStringList texts;
        for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
        return texts;
    };
    // Choosing a province refills the cities and resets the counties to their prompt alone.
    page.onProvinceChosen(1);
    EXPECT_EQ(items(page.cityBox()), QStringList({utf8("请选择城市"), utf8("市辖区"), utf8("县")}));
    EXPECT_EQ(items(page.countyBox()), QStringList({utf8("请选择区县")}));
    page.onCityChosen(1);
    EXPECT_TRUE(items(page.countyBox()).contains(utf8("崇文区")));
    page.countyBox().setCurrentIndex(items(page.countyBox()).indexOf(utf8("崇文区")));
    RegistrationForm form = dialog.readForm();
    EXPECT_EQ(form.province + "/" + form.city + "/" + form.county, "北京/市辖区/崇文区");
    // The city prompt empties the counties; the province prompt empties both; prompts send nothing.
    page.onCityChosen(0);
    EXPECT_EQ(items(page.countyBox()), QStringList({utf8("请选择区县")}));
    page.onProvinceChosen(0);
    EXPECT_EQ(items(page.cityBox()), QStringList({utf8("请选择城市")}));
    form = dialog.readForm();
    EXPECT_EQ(form.province + form.city + form.county, "");
}

TEST_F(AddMemDlgTest, AValidIdentityNumberFillsGenderAndBirthDate) {
    CAddMemDlg& dialog = open();
    QComboBox& years = dialog.personalPage().birthYearBox();
    EXPECT_EQ(years.itemText(0), utf8("请选择"));
    // The year list runs from seventy years ago up to last year, after the "请选择" prompt; it is
    // computed from the current UTC+8 date, so the expected texts move with it.
    const int thisYear = WexoCommon::NowUtc8().year;
    EXPECT_EQ(years.itemText(1), QString::number(thisYear - 70) + utf8("年"));
    EXPECT_EQ(years.itemText(years.count() - 1), QString::number(thisYear - 1) + utf8("年"));
    // Leaving the identity field with Tab is what triggers the fill; the lambda returns what
    // readForm reports afterwards.
    const auto leave = [&](const char* number) {
        type(CAddMemDlgTab2::kIdentityEdit, number);
        QTest::keyClick(&control<QLineEdit>(CAddMemDlgTab2::kIdentityEdit), Qt::Key_Tab);
        const RegistrationForm form = dialog.readForm();
        return std::tuple{form.gender, form.birthYear, form.birthMonth, form.birthDay};
    };
    // 330102199003074511 gives 1990-03-07 and gender 1, and the year box moves to "1990年".
    EXPECT_EQ(leave("330102199003074511"), std::tuple(1, 1990u, 3u, 7u));
    EXPECT_EQ(years.currentText(), utf8("1990年"));
    // A woman born before the list begins: the year goes back to "请选择".
    EXPECT_EQ(leave("11010519491231002x"), std::tuple(0, 0u, 12u, 31u));
    // A wrong check character changes nothing.
    EXPECT_EQ(leave("330102199003074512"), std::tuple(0, 0u, 12u, 31u));
    // The photo area shows the silhouette of the checked gender while there is no photo.
    control<QRadioButton>(CAddMemDlgTab2::kMaleRadio).click();
    EXPECT_EQ(dialog.personalPage().shownPicture(), QImage(":/member/male-silhouette.jpg"));
    control<QRadioButton>(CAddMemDlgTab2::kFemaleRadio).click();
    EXPECT_EQ(dialog.personalPage().shownPicture(), QImage(":/member/female-silhouette.jpg"));
}

TEST_F(AddMemDlgTest, EnterAndEscapeInsideAPageDoNotCloseTheDialog) {
    CAddMemDlg& dialog = open();
    giveLists();
    type(CAddMemDlgTab1::kCardNumberEdit, "200001");
    // Return and Escape in a line edit must not reach the dialog's default and reject handling;
    // the text in a later page's edit proves the same there.
    QTest::keyClick(&control<QLineEdit>(CAddMemDlgTab1::kCardNumberEdit), Qt::Key_Return);
    QTest::keyClick(&control<QLineEdit>(CAddMemDlgTab1::kCardNumberEdit), Qt::Key_Escape);
    type(CAddMemDlgTab3::kQqEdit, "12345");
    QTest::keyClick(&control<QLineEdit>(CAddMemDlgTab3::kQqEdit), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
    EXPECT_THAT(openCards(), IsEmpty());
    // Only the button with id 2 hides the dialog here; nothing was sent and no message was shown.
    QTest::mouseClick(&control<QPushButton>(2), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

// --- The photo ---

TEST_F(AddMemDlgTest, APhotoFromTheCameraIsUploadedShownAndSent) {
    CAddMemDlg& dialog = open();
    giveLists();
    dialog.pages().setCurrentWidget(&dialog.personalPage());
    bool captured = false;
    // The camera dialog is modal, so the click below blocks in its event loop. The queued lambda
    // runs inside that loop: it waits up to 5 s for a first frame, then takes the photo, and
    // captured records that it got that far.
    QTimer::singleShot(0, [&] {
        auto* camera = qobject_cast<CCaptureDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->windowTitle(), utf8("摄像头拍照"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !camera->lastFrame().isNull(); }, 5000));
        saveScreenshot(*camera, QStringLiteral("camera-test-source.png"));
        captured = true;
        camera->takePhoto();
    });
    QTest::mouseClick(&control<QPushButton>(CAddMemDlgTab2::kPhotoButton), Qt::LeftButton);
    ASSERT_TRUE(captured);
    // The photo name is polled up to 5 s after the click returns, until it is set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.personalPage().photoName().empty(); }, 5000));

    // The JPEG in temp/ went to the upload host and path; the bitmap is gone.
    ASSERT_EQ(m_uploads.size(), 1u);
    EXPECT_EQ(m_uploads[0].host, "img.example.cn:8080");
    EXPECT_EQ(m_uploads[0].path, "/upload");
    const fs::path photo = m_uploads[0].photo;
    EXPECT_EQ(photo.parent_path(), fs::path(m_folder.filePath("temp").toStdString()));
    EXPECT_EQ(photo.extension(), ".jpg");
    // The stem is all digits, and temp/ holds exactly one file afterwards: the uploaded JPEG.
    EXPECT_EQ(photo.stem().string().find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(photo.parent_path()), fs::directory_iterator()), 1);
    QImageReader reader(QString::fromStdString(photo.string()));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(320, 240));

    // The page keeps the name returned by the upload answer, not the local file name.
    EXPECT_EQ(dialog.personalPage().photoName(), "1765600000000_0.jpg");
    EXPECT_EQ(dialog.personalPage().shownPicture().size(), QSize(320, 240));
    EXPECT_TRUE(control<QProgressBar>(CAddMemDlgTab2::kUploadProgress).isVisible());
    saveScreenshot(dialog, QStringLiteral("registration-page2-photo.png"));

    // A failed upload keeps the photo that was uploaded before.
    m_uploadAnswer = PhotoUploadResult{false, "", "照片上传失败(HTTP 413)"};
    EXPECT_FALSE(dialog.personalPage().uploadPhotoFile(photo.string()));
    EXPECT_EQ(m_boxes.lastText(), utf8("照片上传失败(HTTP 413)"));
    EXPECT_EQ(dialog.personalPage().photoName(), "1765600000000_0.jpg");

    fillEverything();
    dialog.onOk();
    ASSERT_EQ(openCards().size(), 1u);
    EXPECT_EQ(openCards()[0].body.photoName, "1765600000000_0.jpg");
    // A successful opening clears the photo name, the picture and the progress bar, ready for the
    // next member.
    reply(&CAddMemDlg::onOpenCardReply, Protocol::OpenCardReply{0, "41", "200001", "金卡", "20261213"});
    EXPECT_EQ(dialog.personalPage().photoName(), "");
    EXPECT_TRUE(dialog.personalPage().photo().isNull());
    EXPECT_FALSE(control(CAddMemDlgTab2::kUploadProgress).isVisible());
}

TEST_F(AddMemDlgTest, WithoutACameraTheDialogSaysSoAndRegistrationGoesOn) {
    CAddMemDlg& dialog = open();
    giveLists();
    // A capture device path that does not exist stands for a machine without a camera.
    dialog.setPhotoServices([] { return std::make_unique<Platform::V4l2CaptureSource>("/dev/no-such-camera"); });
    bool stayedOpen = false;
    // takePhoto must leave the dialog open; reject then closes it so the click returns.
    QTimer::singleShot(0, [&] {
        auto* camera = qobject_cast<CCaptureDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(camera, nullptr);
        EXPECT_FALSE(camera->cameraConnected());
        camera->takePhoto();
        stayedOpen = camera->isVisible();
        camera->reject();
    });
    QTest::mouseClick(&control<QPushButton>(CAddMemDlgTab2::kPhotoButton), Qt::LeftButton);
    EXPECT_TRUE(stayedOpen);
    // The same failure message is expected twice over the camera dialog's life. Registration still
    // goes on, and OPEN_CARD carries an empty photo name.
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("与视频捕捉卡连接失败!"), utf8("与视频捕捉卡连接失败!")));
    fillEverything();
    dialog.onOk();
    ASSERT_EQ(openCards().size(), 1u);
    EXPECT_EQ(openCards()[0].body.photoName, "");
}

TEST(CaptureDialog, TellsWhyNoPhotoCanBeTaken) {
    MemberTests::ensureApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const std::string frame = writeCameraFrame(folder.filePath("frame.png"));
    WexoWidgets::MessageBoxRecorder boxes;
    // "temp" is a file: the folder cannot be made.
    std::ofstream(folder.filePath("temp").toStdString()) << "in the way";
    {
        CCaptureDlg dialog(boxes, std::make_unique<Platform::ImageFileCaptureSource>(std::vector{frame}));
        dialog.show();
        EXPECT_TRUE(dialog.cameraConnected());
        // With the folder impossible to create, takePhoto shows "创建目录失败", records no photo path
        // and leaves the dialog open.
        dialog.takePhoto();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.photoPath(), "");
    }
    // No readable frame file: not connected.
    {
        CCaptureDlg dialog(boxes, std::make_unique<Platform::ImageFileCaptureSource>(std::vector<std::string>{"none.png"}));
        dialog.show();
        EXPECT_FALSE(dialog.cameraConnected());
    }
    // The two messages come in the order of the two cases above.
    EXPECT_THAT(boxes.texts(), ElementsAre(utf8("创建目录失败"), utf8("与视频捕捉卡连接失败!")));
    QDir::setCurrent(previous);
}

TEST(PhotoArea, PicturesKeepTheirAspectFromTheTopLeftCorner) {
    const QRect frame(10, 20, 200, 250);
    // Scale is min(200/320, 250/240) = 0.625, so 320×240 becomes 200×150 at the frame's top-left
    // corner. In the last case 250/400 = 0.625 gives 100×0.625 = 62.5 wide, expected as 62.
    EXPECT_EQ(CAddMemDlgTab2::pictureRect(QSize(320, 240), frame), QRect(10, 20, 200, 150));  // full width
    EXPECT_EQ(CAddMemDlgTab2::pictureRect(QSize(120, 150), frame), QRect(10, 20, 200, 250));  // exactly fits
    EXPECT_EQ(CAddMemDlgTab2::pictureRect(QSize(100, 400), frame), QRect(10, 20, 62, 250));   // full height
}

// --- Against the reference back office ---

TEST_F(AddMemDlgTest, AMemberOpenedWithAPhotoShowsUpInALookupWithThatPhoto) {
    QTemporaryDir photos;
    ASSERT_TRUE(photos.isValid());
    // The back office stores uploaded photos in the given folder, so the stored file can be
    // checked and compared.
    E2E::LiveWindowSession live(m_boxes, {"--photos", photos.path().toStdString()});
    ASSERT_TRUE(live.loggedIn());
    m_uploadHost = live.uploadHost;
    // The dialog with the real upload; its lists come from the back office.
    CAddMemDlg* dialog = nullptr;
    {
        m_lookup = std::make_unique<CQueryMemberInfo>(LookupWindowServices{
            live.session, *live.sender, m_boxes, [this] { return m_uploadHost; }, [] { return 0; }});
        MemberDialogServices services{live.session, *live.sender, m_boxes, *m_lookup, m_userName, m_rules,
                                      m_terminal, [this] { return m_uploadHost; }};
        services.uploadUrl = [] { return std::string("/upload"); };
        m_dialog = std::make_unique<CAddMemDlg>(services);
        dialog = m_dialog.get();
        dialog->setPhotoServices(
            [this] { return std::make_unique<Platform::ImageFileCaptureSource>(std::vector{m_framePath}); });
        // The dialog and the lookup window are registered with the live dispatcher so real replies
        // reach them; they are cleared again at the end.
        for (Protocol::ReplyTarget target : CAddMemDlg::replyTargets())
            live.dispatcher.registerHandler(target, dialog);
        live.dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, m_lookup.get());
        m_lookup->setPhotoFetcher(&CQueryMemberInfo::fetchPhotoOverHttp);
        dialog->show();
    }
    // The three lists must arrive from the back office before the form can be filled; on timeout
    // the shown messages explain why.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return control<QComboBox>(CAddMemDlgTab1::kCardNameBox).count() > 0 && dialog->cardPage().adviserBox().count() > 0 &&
               dialog->cardPage().packageBox().count() > 0;
    }, 10000)) << m_boxes.texts().join("|").toStdString();

    dialog->pages().setCurrentWidget(&dialog->personalPage());
    // As before, the queued lambda finds the modal camera dialog and takes a photo from the frame
    // file.
    QTimer::singleShot(0, [] {
        if (auto* camera = qobject_cast<CCaptureDlg*>(QApplication::activeModalWidget())) camera->takePhoto();
    });
    QTest::mouseClick(&control<QPushButton>(CAddMemDlgTab2::kPhotoButton), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->personalPage().photoName().empty(); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    const std::string photoName = dialog->personalPage().photoName();
    const fs::path stored = fs::path(photos.path().toStdString()) / photoName;
    ASSERT_TRUE(fs::exists(stored)) << photoName;

    // The camera dialog took the focus, so the registration window is activated again before
    // typing.
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    fillEverything("300001", "C0FFEE01");
    dialog->onOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->openCardUnderWay(); }, 10000));
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("开卡成功!")));
    EXPECT_EQ(dialog->readForm().cardNumber, "");

    // The lookup finds the member and shows the photo it fetched from /tupian/.
    m_lookup->startLookup(kNoRequester, nullptr, "300001", *dialog, 0);
    // The lookup is complete once row 0 shows "image" in column 2; then sex 1 and card type 2 must
    // match what fillEverything entered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_lookup->list().itemText(0, 2) == "image"; }, 10000))
        << m_boxes.texts().join("|").toStdString();
    ASSERT_EQ(m_lookup->records().size(), 1u);
    const Protocol::MemberRecord& member = m_lookup->records()[0];
    EXPECT_EQ(member.memberName, "陈静");
    EXPECT_EQ(member.photoName, photoName);
    EXPECT_EQ(member.sex, 1);
    EXPECT_EQ(member.cardType, 2);
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The copy the lookup fetched into temp/ must equal, byte for byte, the file the back office
    // stored, and it must begin with the JPEG start bytes FF D8 FF.
    EXPECT_EQ(bytes(fs::path(m_folder.path().toStdString()) / "temp" / photoName), bytes(stored));
    EXPECT_EQ(bytes(stored).substr(0, 3), "\xFF\xD8\xFF");

    // A second OPEN_CARD of that card is refused by the back office.
    fillEverything("300001", "C0FFEE02");
    dialog->onOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->openCardUnderWay(); }, 10000));
    EXPECT_EQ(m_boxes.lastText(), utf8("会员卡号已经存在!"));

    // The answer comes late; the dialog was closed and opened again meanwhile. Waiting for it: it is applied
    // to its own entry.
    using WexoWidgets::MessageAnswer;
    m_boxes.clear();
    m_boxes.scriptAnswers({MessageAnswer::Yes});
    // The delay holds the OPEN_CARD reply back long enough for the dialog to be closed and shown
    // again, which raises the wait-or-look-up question answered by the scripted Yes.
    ASSERT_TRUE(live.server.injectFault("OPEN_CARD", "delay=1500"));
    fillEverything("300002", "C0FFEE03");
    dialog->onOk();
    dialog->reject();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->openCardUnderWay(); }, 10000));
    EXPECT_EQ(m_boxes.lastText(), utf8("开卡成功!"));
    EXPECT_EQ(dialog->readForm().cardNumber, "");

    // Not waiting: the lookup (answered after the late OPEN_CARD, as the back office answers in order) finds
    // the card; the cashier says it was opened. The late answer is shown and applied to nothing.
    m_boxes.clear();
    // No stops the waiting and starts a lookup; Yes tells the dialog the card was opened.
    m_boxes.scriptAnswers({MessageAnswer::No, MessageAnswer::Yes});
    ASSERT_TRUE(live.server.injectFault("OPEN_CARD", "delay=1500"));
    fillEverything("300003", "C0FFEE04");
    dialog->onOk();
    dialog->reject();
    dialog->show();
    // Both the late reply and the lookup's question must have arrived; they may come in either
    // order, and the two must differ.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->openCardUnderWay() && m_boxes.texts().size() >= 3; }, 10000))
        << m_boxes.texts().join("|").toStdString();
    const QString late = utf8("收到一个没有对应请求的开卡回复，未做处理：开卡成功!");
    EXPECT_THAT(m_boxes.texts(),
                ElementsAre(utf8("卡号300003的开卡还没有回复。\n继续等待回复吗？(否：查询这张卡是否已开卡)"),
                            // in the order the back office answers the delayed OPEN_CARD and the lookup
                            AnyOf(late, outcomeQuestion("300003", "会员查询找到了这张卡，会员：陈静")),
                            AnyOf(late, outcomeQuestion("300003", "会员查询找到了这张卡，会员：陈静"))));
    EXPECT_NE(m_boxes.texts()[1], m_boxes.texts()[2]);
    EXPECT_EQ(dialog->readForm().cardNumber, "");
    // Sent again, the entry opens no second card.
    fillEverything("300003", "C0FFEE04");
    dialog->onOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->openCardUnderWay(); }, 10000));
    EXPECT_EQ(m_boxes.lastText(), utf8("会员卡号已经存在!"));
    m_lookup->startLookup(kNoRequester, nullptr, "300003", *dialog, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_lookup->records().empty(); }, 10000));
    EXPECT_EQ(m_lookup->records().size(), 1u);
    std::vector<std::string> results;
    for (const Member::JournalEntry& line : journal().readAll()) results.push_back(line.result);
    // Twelve lines: sent/completed for 300001, sent/refused for the duplicate, sent/completed for
    // 300002, sent/unknown for 300003, then unmatched and paid in either order, then the final
    // sent/refused.
    ASSERT_EQ(results.size(), 12u);
    EXPECT_THAT(std::vector(results.begin(), results.begin() + 8),
                ElementsAre("sent", "completed", "sent", "refused", "sent", "completed", "sent", "unknown"));
    EXPECT_THAT(std::vector(results.begin() + 8, results.begin() + 10), UnorderedElementsAre("unmatched", "paid"));
    EXPECT_THAT(std::vector(results.begin() + 10, results.end()), ElementsAre("sent", "refused"));

    // Handlers are cleared before TearDown destroys the windows the dispatcher was given.
    for (Protocol::ReplyTarget target : CAddMemDlg::replyTargets()) live.dispatcher.registerHandler(target, nullptr);
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, nullptr);
}

}  // namespace
