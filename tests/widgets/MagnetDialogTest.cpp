// Snapping dialogs as real top-level windows (offscreen platform): attach, snap, follow, drag.
#include "widgets/MagnetDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <memory>

namespace WexoWidgets {
namespace {

// Two real top-level dialogs. In SetUp the lookup is attached to the host while it still sits far
// from it, at (600, 500), so it only snaps once a test moves it.
class MagnetDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host is 300×200 at (100, 100), so its right and bottom edges are known to the tests.
        m_host = makeDialog(100, 100, 300, 200);
        m_lookup = makeDialog(600, 500, 200, 150);
        // An ASSERT in SetUp stops the test when Attach fails, so no test runs without the link.
        ASSERT_TRUE(m_lookup->Attach(m_host.get()));
    }

    // Show and processEvents come before returning, so the window system's move and resize events
    // are handled before a test reads windowRect.
    static std::unique_ptr<CMagnetDialog> makeDialog(int left, int top, int width, int height) {
        auto dialog = std::make_unique<CMagnetDialog>();
        dialog->resize(width, height);
        dialog->move(left, top);
        dialog->show();
        QApplication::processEvents();
        return dialog;
    }

    // Moves the window so that its rectangle (frame included) starts at (left, top).
    static void moveTo(CMagnetDialog& dialog, int left, int top) {
        dialog.move(left, top);
        // Snapping and following react to the move events; without processing them, the checks
        // would read the old geometry.
        QApplication::processEvents();
    }

    // The event carries both local and global positions, derived from the dialog's current place.
    // Qt::LeftButton is the button that caused the event, and `buttons` are those held. sendEvent
    // delivers it at once.
    static void sendMouse(CMagnetDialog& dialog, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(dialog.mapToGlobal(local)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&dialog, &event);
    }

    std::unique_ptr<CMagnetDialog> m_host;
    std::unique_ptr<CMagnetDialog> m_lookup;
};

// Left edge 6 pixels past the host's right edge: it is pulled onto that edge, and the offset is
// its top minus the host's top, 150.
TEST_F(MagnetDialogTest, SnapsAgainstTheRightEdgeAndFollowsTheHost) {
    const MagnetRect host = m_host->windowRect();
    moveTo(*m_lookup, host.right + 6, host.top + 150);
    EXPECT_EQ(m_lookup->windowRect().left, host.right);
    EXPECT_EQ(m_lookup->windowRect().top, host.top + 150);
    EXPECT_TRUE(m_lookup->isSnapped());
    EXPECT_EQ(m_lookup->side(), MagnetSide::Right);
    EXPECT_EQ(m_lookup->offset(), 150);

    const MagnetRect before = m_lookup->windowRect();
    // Moving the host 40 right carries the lookup 40 right, with its top, size and offset
    // unchanged.
    moveTo(*m_host, host.left + 40, host.top);
    MagnetRect after = m_lookup->windowRect();
    EXPECT_EQ(after.left, before.left + 40);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.width(), before.width());
    EXPECT_EQ(m_lookup->offset(), 150);

    // A wider host pushes it along; a host moved down takes it down.
    m_host->resize(m_host->width() + 50, m_host->height());
    // A host 50 wider and 30 lower: the lookup's left follows the new right edge and its top stays
    // 150 below the host's top.
    m_host->move(m_host->pos() + QPoint(0, 30));
    QApplication::processEvents();
    after = m_lookup->windowRect();
    EXPECT_EQ(after.left, m_host->windowRect().right);
    EXPECT_EQ(after.top, m_host->windowRect().top + 150);
    EXPECT_EQ(after.height(), before.height());
}

TEST_F(MagnetDialogTest, TopWithinReachOfTheHostsTopLinesUp) {
    const MagnetRect host = m_host->windowRect();
    // A top 8 pixels above the host's top is within reach, so the tops line up and the offset
    // becomes 0.
    moveTo(*m_lookup, host.right + 3, host.top - 8);
    EXPECT_EQ(m_lookup->windowRect().left, host.right);
    EXPECT_EQ(m_lookup->windowRect().top, host.top);
    EXPECT_EQ(m_lookup->offset(), 0);
}

TEST_F(MagnetDialogTest, AWindowAwayFromEveryEdgeIsNotSnappedAndStaysPut) {
    const MagnetRect host = m_host->windowRect();
    moveTo(*m_lookup, host.right + 6, host.top + 20);  // snapped first
    ASSERT_TRUE(m_lookup->isSnapped());
    // 30 pixels past the edge is out of reach: the window stays where it was put and loses its
    // side. Later host moves leave it alone.
    moveTo(*m_lookup, host.right + 30, host.top + 20);
    EXPECT_EQ(m_lookup->windowRect().left, host.right + 30);
    EXPECT_FALSE(m_lookup->isSnapped());
    EXPECT_EQ(m_lookup->side(), MagnetSide::None);

    const MagnetRect before = m_lookup->windowRect();
    moveTo(*m_host, host.left + 40, host.top + 10);
    EXPECT_EQ(m_lookup->windowRect(), before);
}

TEST_F(MagnetDialogTest, NoSnappingAgainstAMinimisedHost) {
    // The host is minimised first; a lookup 6 pixels from its remembered edge then stays where it
    // was put.
    m_host->showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(m_host->isMinimized());
    const MagnetRect host = m_host->windowRect();
    moveTo(*m_lookup, host.right + 6, host.top + 20);
    EXPECT_EQ(m_lookup->windowRect().left, host.right + 6);
    EXPECT_FALSE(m_lookup->isSnapped());
}

TEST_F(MagnetDialogTest, ResizingWithinReachStretchesToTheHostsEdge) {
    const MagnetRect host = m_host->windowRect();
    moveTo(*m_lookup, host.right, host.top + 20);
    ASSERT_TRUE(m_lookup->isSnapped());
    // Bottom edge 4 pixels short of the host's bottom: it is stretched onto it, the top stays.
    const int grow = host.bottom - 4 - m_lookup->windowRect().bottom;
    m_lookup->resize(m_lookup->width(), m_lookup->height() + grow);
    QApplication::processEvents();
    EXPECT_EQ(m_lookup->windowRect().top, host.top + 20);
    EXPECT_EQ(m_lookup->windowRect().bottom, host.bottom);
    EXPECT_EQ(m_lookup->windowRect().left, host.right);
}

TEST_F(MagnetDialogTest, DraggingTheClientAreaMovesTheWindowAndSnapsIt) {
    const MagnetRect host = m_host->windowRect();
    const MagnetRect start = m_lookup->windowRect();
    const QPoint grip(20, 20);
    // The press at the grip starts a drag; moving by (−50, −30) moves the window by the same
    // amount.
    sendMouse(*m_lookup, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    sendMouse(*m_lookup, QEvent::MouseMove, grip + QPoint(-50, -30), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(m_lookup->windowRect().left, start.left - 50);
    EXPECT_EQ(m_lookup->windowRect().top, start.top - 30);

    // Dragged so that its left edge comes 7 pixels right of the host's right edge.
    const QPoint towardsHost(host.right + 7 - m_lookup->windowRect().left,
                             host.top + 60 - m_lookup->windowRect().top);
    // The point is the grip plus the distance still to go, so the left edge is asked for at 7
    // pixels past the host's right, within reach.
    sendMouse(*m_lookup, QEvent::MouseMove, grip + towardsHost, Qt::LeftButton);
    sendMouse(*m_lookup, QEvent::MouseButtonRelease, grip + towardsHost, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(m_lookup->windowRect().left, host.right);
    EXPECT_EQ(m_lookup->windowRect().top, host.top + 60);
    EXPECT_EQ(m_lookup->side(), MagnetSide::Right);

    // After the release, moving the mouse drags nothing.
    const MagnetRect released = m_lookup->windowRect();
    // The move is sent with no button held and no press before it, so the window must not move.
    sendMouse(*m_lookup, QEvent::MouseMove, grip + QPoint(200, 200), Qt::NoButton);
    EXPECT_EQ(m_lookup->windowRect(), released);
}

TEST_F(MagnetDialogTest, AttachRefusesTheCurrentHostNullItselfAndDestroyedDialogs) {
    // It is already attached to m_host, so repeating that is refused.
    EXPECT_FALSE(m_lookup->Attach(m_host.get()));
    EXPECT_FALSE(m_lookup->Attach(nullptr));
    EXPECT_FALSE(m_lookup->Attach(m_lookup.get()));
    EXPECT_FALSE(m_host->Attach(m_lookup.get()));  // would make each the other's host
    // The pointer outlives its dialog, and Attach is expected to return false for it.
    auto gone = std::make_unique<CMagnetDialog>();
    CMagnetDialog* destroyed = gone.get();
    gone.reset();
    EXPECT_FALSE(m_lookup->Attach(destroyed));

    // After every refused call, both sides still show the link made in SetUp and nothing else.
    EXPECT_EQ(m_lookup->host(), m_host.get());
    EXPECT_EQ(m_host->attached(), std::vector<CMagnetDialog*>{m_lookup.get()});
    EXPECT_EQ(m_host->host(), nullptr);
}

TEST_F(MagnetDialogTest, AttachingToASecondHostLeavesTheFirst) {
    const MagnetRect host = m_host->windowRect();
    moveTo(*m_lookup, host.right + 6, host.top + 20);
    ASSERT_TRUE(m_lookup->isSnapped());

    std::unique_ptr<CMagnetDialog> second = makeDialog(100, 500, 300, 200);
    // `other` is never shown; it is attached to `second` only so that the order of the attached
    // list can be checked.
    auto other = std::make_unique<CMagnetDialog>();
    ASSERT_TRUE(other->Attach(second.get()));
    // Moving to a second host removes the lookup from m_host's list and appends it after `other`.
    ASSERT_TRUE(m_lookup->Attach(second.get()));
    EXPECT_TRUE(m_host->attached().empty());
    EXPECT_EQ(second->attached(), (std::vector<CMagnetDialog*>{other.get(), m_lookup.get()}));

    const MagnetRect before = m_lookup->windowRect();
    moveTo(*m_host, host.left + 40, host.top);
    EXPECT_EQ(m_lookup->windowRect(), before);
}

TEST_F(MagnetDialogTest, DestroyingEitherSideDetachesIt) {
    const MagnetRect host = m_host->windowRect();
    moveTo(*m_lookup, host.right + 6, host.top + 20);
    // Destroying the host clears the lookup's link. The move to (50, 50) then stays exactly as
    // asked.
    m_host.reset();
    EXPECT_EQ(m_lookup->host(), nullptr);
    moveTo(*m_lookup, 50, 50);  // no host left to snap against or follow
    EXPECT_EQ(m_lookup->windowRect().left, 50);

    std::unique_ptr<CMagnetDialog> newHost = makeDialog(100, 100, 300, 200);
    ASSERT_TRUE(m_lookup->Attach(newHost.get()));
    // Destroying the attached dialog removes it from newHost's list. The following host move must
    // not reach the destroyed dialog.
    m_lookup.reset();
    EXPECT_TRUE(newHost->attached().empty());
    moveTo(*newHost, 150, 100);
}

}  // namespace
}  // namespace WexoWidgets
