// Captions kept inside their controls: measuring a caption against the room its control gives it, and the
// fitter that the dialog kit installs, which shrinks a font that does not fit and gives it back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <memory>

#include "WidgetsTestSupport.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/TextFit.h"
#include "widgets/TextFitter.h"

using namespace WexoWidgets;

namespace {

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// One control on a dialog that the kit looks after (its client area painted, so the fitter installed).
class FittedDialog : public testing::Test {
protected:
    void SetUp() override { m_dialog.resize(600, 300); }
    // Fitting is switched on and off globally, so it is turned back on after each test to keep a
    // test that disabled it from changing the ones after it.
    void TearDown() override { TextFitter::setEnabled(true); }

    template <class T>
    T& add(T* control, QRect rect, const QFont& font) {
        control->setParent(&m_dialog);
        control->setGeometry(rect);
        control->setFont(font);
        // The id comes from the dialog's child count after the control has joined it, so controls
        // added one after another get increasing ids above 1000.
        setControlId(control, 1000 + static_cast<int>(m_dialog.children().size()));
        return *control;
    }

    void show() {
        // The client area is painted before showing, and processEvents then delivers the show and
        // resize events, so fitting has run before a test reads any font.
        paintClientArea(m_dialog);
        m_dialog.show();
        QApplication::processEvents();
    }

    QDialog m_dialog;
};

// make returns an unparented control; the test parents it to a dialog that is destroyed at the end
// of its loop pass, and fontHeight is the designed pixel size passed to songtiFont.
struct CaptionCase {
    const char* name;
    std::function<QWidget*()> make;
    QRect rect;
    int fontHeight;
};

// What the issue reported on the sales window, each in its rectangle there, with its designed font.
const CaptionCase kTooBig[] = {
    {"right-aligned field label",
     [] {
         auto* label = new QLabel(utf8("商品编码："));
         label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
         styleAsFieldLabel(*label);
         return label;
     },
     QRect(0, 0, 90, 50), 22},
    {"push button", [] { return new QPushButton(utf8("会员系统")); }, QRect(0, 0, 58, 25), 18},
    {"word-wrapped label",
     [] {
         auto* label = new QLabel(utf8("快捷键：结账（+）出货数量（/）选定行（↑↓）删除行（Delete）全清（F5）"
                                       "修改出货信息（F7）查询商品（F8）入库（F11）系统配置（F12）"));
         label->setWordWrap(true);
         return label;
     },
     QRect(0, 0, 300, 40), 16},
    {"check box", [] { return new QCheckBox(utf8("打印小票并保存副本")); }, QRect(0, 0, 110, 22), 16},
    {"radio button", [] { return new QRadioButton(utf8("会员卡余额支付")); }, QRect(0, 0, 100, 22), 16},
    {"group box", [] { return new QGroupBox(utf8("支付方式与积分规则")); }, QRect(0, 0, 90, 60), 18},
};

TEST_F(FittedDialog, EveryKindOfCaptionThatDoesNotFitIsShrunkUntilItFits) {
    // Each case gets its own dialog rather than m_dialog, so its control is the only caption there
    // and overflowingCaptions can be expected to list exactly one entry.
    for (const CaptionCase& each : kTooBig) {
        SCOPED_TRACE(each.name);
        QDialog dialog;
        dialog.resize(400, 100);
        QWidget* control = each.make();
        control->setParent(&dialog);
        control->setGeometry(each.rect);
        control->setFont(songtiFont(each.fontHeight));
        // The case has to overflow at its designed size, or the later check that the size went
        // down would prove nothing.
        ASSERT_FALSE(captionFits(*control, control->font())) << "the case must start too big";
        ASSERT_EQ(overflowingCaptions(dialog).size(), 1U);
        EXPECT_EQ(overflowingCaptions(dialog).front().caption, captionOf(*control));

        paintClientArea(dialog);
        dialog.show();
        QApplication::processEvents();

        // gtest builds the streamed message only when the check fails, so front() is called only
        // when the list is not empty.
        EXPECT_TRUE(overflowingCaptions(dialog).empty()) << describe(overflowingCaptions(dialog).front()).toStdString();
        // Fitting lowers only the pixel size, never below kSmallestFittedFontSize, and keeps the
        // weight and the control's rectangle.
        EXPECT_LT(control->font().pixelSize(), each.fontHeight);
        EXPECT_GE(control->font().pixelSize(), kSmallestFittedFontSize);
        EXPECT_TRUE(control->font().bold()) << "only the size changes";
        EXPECT_EQ(control->geometry(), each.rect) << "the rectangle stays";
        // Qt's own measure of a label agrees.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // A wrapped label is checked by the height its width needs, an unwrapped one by the
            // width it would like.
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
            } else {
                EXPECT_LE(label->sizeHint().width(), label->width());
            }
        }
    }
}

TEST_F(FittedDialog, TheLargestFittingSizeIsChosenAndACaptionThatFitsKeepsItsFont) {
    QLabel& tight = add(new QLabel(utf8("出货数量：")), QRect(0, 0, 80, 30), songtiFont(22));
    QLabel& roomy = add(new QLabel(utf8("总金额：")), QRect(0, 40, 200, 30), songtiFont(22));
    show();
    const int fitted = tight.font().pixelSize();
    EXPECT_TRUE(captionFits(tight, tight.font()));
    QFont oneLarger = tight.font();
    oneLarger.setPixelSize(fitted + 1);
    // fitted fits and fitted + 1 does not, which shows the fitter picked the largest fitting size
    // and not merely some smaller one.
    EXPECT_FALSE(captionFits(tight, oneLarger)) << "one pixel larger would not fit";
    // The roomy label fits at 22, so its font still compares equal to the designed font.
    EXPECT_EQ(roomy.font(), songtiFont(22));
}

TEST_F(FittedDialog, ACaptionThatCannotFitStopsAtTheSmallestSizeAndIsStillListed) {
    QPushButton& button = add(new QPushButton(utf8("修改出货信息并重新计算")), QRect(0, 0, 40, 25), songtiFont(18));
    show();
    // The caption overflows even at the smallest size, so fitting stops there and the control
    // stays in the overflow list with its id and a description giving what it needs.
    EXPECT_EQ(button.font().pixelSize(), kSmallestFittedFontSize);
    const std::vector<CaptionOverflow> overflows = overflowingCaptions(m_dialog);
    ASSERT_EQ(overflows.size(), 1U);
    EXPECT_EQ(overflows.front().id, controlId(&button));
    EXPECT_TRUE(describe(overflows.front()).contains(utf8("\"修改出货信息并重新计算\" needs ")));
}

TEST_F(FittedDialog, AControlThatGrowsGetsItsDesignedFontBackAndCodeCanSetANewOne) {
    QLabel& label = add(new QLabel(utf8("商品编码：")), QRect(0, 0, 70, 30), songtiFont(22));
    show();
    EXPECT_LT(label.font().pixelSize(), 22);

    // Widening the label gives it room for its designed size, so the fitter puts the designed font
    // back instead of keeping the shrunken one.
    label.resize(300, 30);
    QApplication::processEvents();
    EXPECT_EQ(label.font(), songtiFont(22));

    // A font set by code while the label is fitted becomes the designed font, so the later
    // widening restores 40, not 22.
    label.setFont(songtiFont(40));
    label.resize(70, 30);
    QApplication::processEvents();
    EXPECT_LT(label.font().pixelSize(), 22);
    label.resize(400, 60);
    QApplication::processEvents();
    EXPECT_EQ(label.font(), songtiFont(40)) << "the font set by code is the designed one now";
}

TEST_F(FittedDialog, ATextChangedWhileHiddenIsFittedWhenTheDialogIsShownAgain) {
    QLabel& label = add(new QLabel(utf8("西湖店")), QRect(0, 0, 90, 30), songtiFont(22));
    show();
    EXPECT_EQ(label.font(), songtiFont(22));
    m_dialog.hide();
    // The longer text is set while the dialog is hidden; showing it again and processing events is
    // enough for it to be fitted.
    label.setText(utf8("西湖店收银系统"));
    m_dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(captionFits(label, label.font()));
    EXPECT_LT(label.font().pixelSize(), 22);
}

TEST_F(FittedDialog, FittingTurnedOffLeavesTheDesignedFonts) {
    TextFitter::setEnabled(false);
    QLabel& label = add(new QLabel(utf8("商品编码：")), QRect(0, 0, 70, 30), songtiFont(22));
    show();
    // With fitting off the font stays as designed, yet overflowingCaptions still measures and
    // reports the label, so reporting does not depend on fitting.
    EXPECT_EQ(label.font(), songtiFont(22));
    EXPECT_EQ(overflowingCaptions(m_dialog).size(), 1U);
}

// Only plain-text captions of the window asked about count: a pixmap label and a rich-text label
// have none, and a label on a child dialog is reported for that dialog only, not for its parent.
TEST(CaptionMeasure, PicturesAndControlsOfOtherWindowsAreNotCaptions) {
    QDialog dialog;
    auto* picture = new QLabel(&dialog);
    picture->setPixmap(QPixmap(400, 400));
    picture->setGeometry(0, 0, 10, 10);
    EXPECT_FALSE(hasCaption(*picture));
    auto* rich = new QLabel(utf8("<b>很长很长很长的标题</b>"), &dialog);
    rich->setGeometry(0, 0, 10, 10);
    EXPECT_FALSE(hasCaption(*rich));

    auto* other = new QDialog(&dialog);
    auto* cramped = new QLabel(utf8("很长很长很长的标题"), other);
    cramped->setGeometry(0, 0, 10, 10);
    EXPECT_TRUE(overflowingCaptions(dialog).empty());
    EXPECT_EQ(overflowingCaptions(*other).size(), 1U);
}

}  // namespace
