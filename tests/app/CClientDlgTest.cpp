// The mode chooser: which labels the session's modeFlags enable, and what a click does.
#include <QLabel>
#include <QTest>

#include "app/CClientDlg.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/ControlIds.h"

using namespace AppTest;
using App::CClientDlg;
using WexoWidgets::findControl;

namespace {

// Control ids of the four mode labels, as findControl looks them up in the chooser.
constexpr int kMember = 1232, kSupermarket = 1234, kInventoryTouch = 1235, kServiceTouch = 1233;

class ChooserTest : public ShellTest {
protected:
    // Each call makes a new application object (makeApp resets the old one), so the cases of a
    // loop do not share a chooser or a chosen mode.
    CClientDlg& openChooser(uint32_t modeFlags) {
        App::CVelmarindoApp& app = makeApp();
        app.session().modeFlags = modeFlags;
        CClientDlg& chooser = app.modeChooser();
        chooser.show();
        return chooser;
    }
    static QLabel& label(CClientDlg& chooser, int id) { return *findControl<QLabel>(chooser, id); }
    static std::vector<int> enabledLabels(CClientDlg& chooser) {
        std::vector<int> enabled;
        for (int id : {kMember, kSupermarket, kInventoryTouch, kServiceTouch}) {
            if (label(chooser, id).isEnabled()) enabled.push_back(id);
        }
        return enabled;
    }
};

TEST_F(ChooserTest, LabelsFollowTheModeFlags) {
    struct Case {
        uint32_t flags;
        std::vector<int> enabled;
    };
    // Each label follows one bit: 0x4000 member, 0x8000 supermarket, 0x10000 inventory touch,
    // 0x20000 service touch; 0x3C000 is all four, and its complement 0xFFFC3FFF enables none.
    const Case cases[] = {
        {0x8000, {kSupermarket}},
        {0x4000, {kMember}},
        {0x10000, {kInventoryTouch}},
        {0x20000, {kServiceTouch}},
        {0x3C000, {kMember, kSupermarket, kInventoryTouch, kServiceTouch}},
        {0, {}},
        {0xFFFC3FFF, {}},  // every other bit
    };
    for (const Case& c : cases) {
        CClientDlg& chooser = openChooser(c.flags);
        EXPECT_EQ(enabledLabels(chooser), c.enabled) << std::hex << c.flags;
        EXPECT_EQ(chooser.windowTitle(), QString::fromUtf8("选择登录类型"));
    }
}

TEST_F(ChooserTest, ClickingAnEnabledLabelChoosesItsMode) {
    const std::pair<int, int> labels[] = {
        {kMember, 0}, {kSupermarket, 1}, {kInventoryTouch, 2}, {kServiceTouch, 3}};
    // The mode numbers 0 to 3 are compared with cashierMode(), so the member, supermarket,
    // inventory touch and service touch labels choose them in that order.
    for (const auto& [id, mode] : labels) {
        CClientDlg& chooser = openChooser(0x3C000);
        QTest::mouseClick(&label(chooser, id), Qt::LeftButton);
        EXPECT_EQ(chooser.result(), QDialog::Accepted) << id;
        EXPECT_FALSE(chooser.isVisible());
        EXPECT_EQ(m_app->cashierMode(), mode) << id;
    }
}

TEST_F(ChooserTest, ADisabledLabelDoesNothing) {
    CClientDlg& chooser = openChooser(0x8000);
    QTest::mouseClick(&label(chooser, kMember), Qt::LeftButton);
    // Calling the handler directly for a label left disabled by 0x8000 must return false as well,
    // a second path beside the mouse click.
    EXPECT_FALSE(chooser.onLabelClicked(kServiceTouch));
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(m_app->cashierMode(), App::CashierMode::kNone);
    QTest::mouseClick(&label(chooser, kSupermarket), Qt::LeftButton);
    EXPECT_EQ(m_app->cashierMode(), App::CashierMode::kSupermarket);
}

TEST_F(ChooserTest, ClosingTheChooserCancels) {
    CClientDlg& chooser = openChooser(0);
    // Closing without any click leaves the dialog rejected and no mode chosen.
    chooser.close();
    EXPECT_EQ(chooser.result(), QDialog::Rejected);
    EXPECT_EQ(m_app->cashierMode(), App::CashierMode::kNone);
}

}  // namespace
