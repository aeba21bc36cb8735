// The dialog kit on a sample dialog built from its .ui form: control ids, the shared look with its fonts,
// Chinese glyphs through the font alias, and Enter chains.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "WidgetsTestSupport.h"
#include "ui_SampleDialog.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/EnterChain.h"
#include "widgets/FontAliases.h"

using namespace WexoWidgets;
using namespace WidgetsTest;

namespace {

// Colours the shared-look test checks: kGrey for the dialog background and the group box's inside,
// kOrange and kGreen behind particular controls.
const QColor kGrey(133, 133, 133);
const QColor kOrange(255, 127, 0);
const QColor kGreen(0, 100, 0);
// The face that the font configuration maps 宋体 to; QFontInfo reports this family when the alias
// took effect.
const QString kAliasFamily = QStringLiteral("WenQuanYi Micro Hei");

class SampleDialogFixture : public testing::Test {
protected:
    // The fixture stops here when loadDialogForm returns false for this form and id list.
    void SetUp() override { ASSERT_TRUE(loadDialogForm(m_form, m_dialog, {1080, 1038, 1052, 1039, 1, 2})); }

    template <class T = QWidget>
    T* control(int id) {
        // A missing control is reported with its id, and the null pointer is returned to the
        // caller.
        T* found = findControl<T>(m_dialog, id);
        EXPECT_NE(found, nullptr) << id;
        return found;
    }

    // Labels and edits get 30-pixel fonts and radio buttons 15; id 1080 is listed as a title, and
    // the look test expects green behind it.
    void applyMemberLook() {
        DialogLook look;
        look.labelFontHeight = 30;
        look.editFontHeight = 30;
        look.radioFontHeight = 15;
        look.titleIds = {1080};
        applyDialogLook(m_dialog, look);
    }

    QDialog m_dialog;
    Ui::SampleDialog m_form;
};

}  // namespace

// Lookups filter by type: 1038 is an edit, so asking for a label with that id gives null.
TEST_F(SampleDialogFixture, ControlsAreFoundByTheirIds) {
    EXPECT_EQ(findControl<QLineEdit>(m_dialog, 1038), m_form.cardEdit);
    EXPECT_EQ(findControl<QRadioButton>(m_dialog, 1041), m_form.balanceRadio);  // inside the group box
    EXPECT_EQ(findControl<QLabel>(m_dialog, 1038), nullptr);                    // not a label
    EXPECT_EQ(findControl(m_dialog, 4242), nullptr);
    EXPECT_EQ(controlId(m_form.okButton), 1);
    EXPECT_EQ(controlId(&m_dialog), -1);
    // missingControls keeps the order of the requested ids and lists only those not found.
    EXPECT_EQ(missingControls(m_dialog, {1038, 4242, 1, 4243}), (std::vector<int>{4242, 4243}));
    EXPECT_TRUE(duplicateControlIds(m_dialog).empty());

    // A second control with id 1052 makes the form report a duplicate, and formFits fails even
    // though 1038 exists. After it is deleted, formFits fails only when the missing 4242 is asked
    // for.
    auto* extra = new QLabel(&m_dialog);
    setControlId(extra, 1052);
    EXPECT_EQ(duplicateControlIds(m_dialog), (std::vector<int>{1052}));
    EXPECT_FALSE(formFits(m_dialog, {1038}));
    delete extra;
    EXPECT_FALSE(formFits(m_dialog, {1038, 4242}));
    EXPECT_TRUE(formFits(m_dialog, {1038}));
}

TEST_F(SampleDialogFixture, SharedLookColoursAndFonts) {
    applyMemberLook();
    ASSERT_TRUE(showAndActivate(m_dialog));
    const QImage image = grabImage(m_dialog);

    // (3, 3) lies in the dialog's own background.
    EXPECT_EQ(pixelAt(image, QPoint(3, 3)), kGrey);
    EXPECT_EQ(pixelAt(image, rectIn(m_dialog, *control(1077)).topLeft() + QPoint(1, 1)), kOrange);
    EXPECT_EQ(pixelAt(image, rectIn(m_dialog, *control(1042)).bottomRight() - QPoint(1, 1)), kOrange);
    EXPECT_EQ(pixelAt(image, rectIn(m_dialog, *control(1080)).topLeft() + QPoint(1, 1)), kGreen);
    EXPECT_EQ(pixelAt(image, rectIn(m_dialog, *control(1039)).topLeft() + QPoint(1, 1)), kGreen);
    // Labels and radio buttons carry white text on their colour.
    EXPECT_GT(countPixels(image, rectIn(m_dialog, *control(1077)), Qt::white, 30), 60);
    EXPECT_GT(countPixels(image, rectIn(m_dialog, *control(1040)), Qt::white, 30), 30);
    // The group box keeps the grey client area inside; only its title is green.
    const QRect group = rectIn(m_dialog, *control(1100));
    EXPECT_EQ(pixelAt(image, group.bottomRight() - QPoint(4, 4)), kGrey);
    // The top 24 pixel rows of the group box, where its title sits, must hold over 100 green
    // pixels.
    EXPECT_GT(countPixels(image, group.adjusted(0, 0, 0, -group.height() + 24), kGreen, 5), 100);

    const QFont label = control(1077)->font();
    EXPECT_EQ(label.family(), QStringLiteral("宋体"));
    EXPECT_EQ(label.pixelSize(), 30);
    EXPECT_TRUE(label.bold());
    EXPECT_EQ(control(1038)->font().pixelSize(), 30);
    EXPECT_EQ(control(1039)->font().pixelSize(), 15);
    EXPECT_TRUE(control(1039)->font().bold());
    // QFontInfo resolves the requested 宋体 family to the face actually used, which must be the
    // alias face.
    EXPECT_EQ(QFontInfo(label).family(), kAliasFamily);

    // A disabled label still sits on its colour, with its text greyed.
    control(1078)->setEnabled(false);
    const QImage disabled = grabImage(m_dialog);
    const QRect password = rectIn(m_dialog, *control(1078));
    // The disabled label shows no white text; its text is drawn in kLookDisabledTextColour
    // instead.
    EXPECT_EQ(countPixels(disabled, password, Qt::white, 20), 0);
    EXPECT_GT(countPixels(disabled, password, QColor(kLookDisabledTextColour), 20), 30);
}

TEST(FontAliases, SongtiDrawsDistinctChineseGlyphsWithTheAliasedFace) {
    const char* file = std::getenv("FONTCONFIG_FILE");
    // FONTCONFIG_FILE must point to a configuration that names 宋体; the test fails when it is
    // unset.
    ASSERT_NE(file, nullptr);
    QFile config(QString::fromLocal8Bit(file));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(config.readAll()).contains(QStringLiteral("<string>宋体</string>")));

    const QFont font = songtiFont(30);
    EXPECT_EQ(QFontInfo(font).family(), kAliasFamily);
    // inFontUcs4 confirms the resolved face has a glyph for 会.
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'会'));

    // Each character draws its own glyph: missing glyphs would all draw the same box.
    const auto render = [&](const QString& text) {
        QLabel label(text);
        label.setFont(font);
        styleAsFieldLabel(label);
        label.resize(40, 40);
        return grabImage(label);
    };
    const QImage hui = render(QStringLiteral("会"));
    const QImage yuan = render(QStringLiteral("员"));
    EXPECT_GT(countPixels(hui, hui.rect(), Qt::white, 60), 60);
    EXPECT_GT(countPixels(yuan, yuan.rect(), Qt::white, 60), 60);
    EXPECT_NE(hui, yuan);
}

TEST(FontAliases, ConfigIncludesTheGivenSystemConfigurationEscaped) {
    const std::string text = fontAliasConfig("/opt/a&b/fonts.conf");
    // The system configuration path goes inside an include element, with & escaped as &amp;.
    EXPECT_NE(text.find("<include ignore_missing=\"yes\">/opt/a&amp;b/fonts.conf</include>"),
              std::string::npos);
    EXPECT_NE(text.find("WenQuanYi Micro Hei"), std::string::npos);
    // No placeholder text is left in the generated configuration.
    EXPECT_EQ(text.find("@SYSTEM_FONTCONFIG@"), std::string::npos);
}

// Return and keypad Enter both move along the chain, and the dialog stays open while the focus
// moves.
TEST_F(SampleDialogFixture, EnterMovesAlongTheChainAndPressesOkElsewhere) {
    EnterChain chain(m_dialog);
    ASSERT_TRUE(chain.chain({1038, 1052, 1039, 1040, 1041}));
    ASSERT_TRUE(showAndActivate(m_dialog));

    const auto enterIn = [&](int id) {
        control(id)->setFocus();
        QTest::keyClick(control(id), Qt::Key_Return);
    };
    enterIn(1038);
    EXPECT_EQ(QApplication::focusWidget(), control(1052));
    enterIn(1052);
    EXPECT_EQ(QApplication::focusWidget(), control(1039));
    QTest::keyClick(control(1039), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), control(1040));
    EXPECT_TRUE(m_dialog.isVisible());

    // A hidden or disabled input is skipped along its own link.
    control(1052)->setEnabled(false);
    enterIn(1038);
    EXPECT_EQ(QApplication::focusWidget(), control(1039));
    EXPECT_TRUE(m_dialog.isVisible());

    // The last input of the chain has the usual handling: the default button, OK.
    enterIn(1041);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
}

TEST_F(SampleDialogFixture, EnterOutsideTheChainActsAsUsual) {
    EnterChain chain(m_dialog);
    ASSERT_TRUE(chain.chain({1038, 1052}));
    struct Case {
        const char* what;
        int focus;
        int expectedResult;
    };
    const Case cases[] = {
        {"edit outside the chain presses OK", 1061, QDialog::Accepted},
        {"Enter on OK presses OK", 1, QDialog::Accepted},
        {"Enter on Cancel presses Cancel", 2, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case resets the result to -1 and shows the dialog again, because the previous case
        // closed it.
        m_dialog.setResult(-1);
        ASSERT_TRUE(showAndActivate(m_dialog));
        control(c.focus)->setFocus();
        QTest::keyClick(control(c.focus), Qt::Key_Return);
        EXPECT_FALSE(m_dialog.isVisible());
        EXPECT_EQ(m_dialog.result(), c.expectedResult);
    }
}

TEST_F(SampleDialogFixture, ALinkWithAnActionRunsItBeforeMovingTheFocus) {
    EnterChain chain(m_dialog);
    // Links 1039 to the OK button, id 1, with an action. A link to the absent id 4242 is refused.
    ASSERT_TRUE(chain.link(1039, 1, [&] { m_form.cashRadio->setChecked(true); }));
    EXPECT_FALSE(chain.link(1039, 4242));
    ASSERT_TRUE(showAndActivate(m_dialog));
    control(1039)->setFocus();
    QTest::keyClick(control(1039), Qt::Key_Return);
    // Enter ran the action, which checked the cash radio, and then moved the focus to OK without
    // pressing it.
    EXPECT_TRUE(m_form.cashRadio->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), control(1));
    EXPECT_TRUE(m_dialog.isVisible());  // the focus moved; OK was not pressed
}

TEST_F(SampleDialogFixture, SampleDialogScreenshot) {
    // Applies the shared look and fills sample values before the screenshot is saved.
    applyMemberLook();
    m_form.amountEdit->setText(QStringLiteral("128.50"));
    m_form.cardEdit->setText(QStringLiteral("13800138000"));
    m_form.bankRadio->setChecked(true);
    ASSERT_TRUE(showAndActivate(m_dialog));
    ASSERT_TRUE(saveScreenshot(m_dialog, QStringLiteral("sample_dialog")));
}
