/*
 * Tests the pure geometry under the snapping dialogs against one fixed host: snapToHost turns a
 * current and a proposed rectangle into a snapped rectangle plus a placement, and followHost moves
 * a window with its host using that placement. A placement holds whether it is snapped, the side,
 * and an offset. For Left and Right the offset is the window's top minus the host's top; for Top
 * and Bottom it is the window's left minus the host's left. Edges 9 pixels apart still snap and 10
 * do not.
 */
#include "widgets/MagnetGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace WexoWidgets {

// gtest looks this up by argument type, so failing EXPECT_EQs print a MagnetRect as its two
// corners.
void PrintTo(const MagnetRect& r, std::ostream* out) {
    *out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

// The host: 300 wide, 200 high.
constexpr MagnetRect kHost{100, 100, 400, 300};

// Right and bottom are left + width and top + height; sized(406, 250, 100, 80) is
// (406,250)-(506,330).
MagnetRect sized(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

// `current` is where the window is before the move or resize, `proposed` is where it is asked to
// go, and `expected` is the rectangle snapToHost should return.
struct SnapCase {
    const char* name;
    MagnetRect current;
    MagnetRect proposed;
    MagnetRect expected;
    MagnetPlacement placement;
};

// Worked case: a top of 225 puts the bottom at 305, 5 below the host's 300, so it is pulled up to
// a top of 220, giving offset 120. A right edge of −7 + 100 = 93 is 7 short of the host's left at
// 100, so the left becomes 0.
TEST(MagnetGeometry, SnapsMovesAndResizesAgainstTheHostsEdges) {
    using S = MagnetSide;
    // The resize cases differ from current in size. Only the edge near the host moves: proposed
    // right 95 becomes 100, so the width goes from 145 to 150.
    const SnapCase cases[] = {
        // Moves (the size stays 100 x 80).
        {"6 px right of the right edge, 150 below the top",
         sized(0, 0, 100, 80),
         sized(406, 250, 100, 80),
         sized(400, 250, 100, 80),
         {true, S::Right, 150}},
        {"right side, top within reach of the host's top",
         sized(0, 0, 100, 80),
         sized(395, 93, 100, 80),
         sized(400, 100, 100, 80),
         {true, S::Right, 0}},
        {"right side, bottom within reach of the host's bottom",
         sized(0, 0, 100, 80),
         sized(409, 225, 100, 80),
         sized(400, 220, 100, 80),
         {true, S::Right, 120}},
        {"left side, right edge 7 px short of the host's left",
         sized(0, 0, 100, 80),
         sized(-7, 180, 100, 80),
         sized(0, 180, 100, 80),
         {true, S::Left, 80}},
        {"above, left edges within reach",
         sized(0, 0, 100, 80),
         sized(103, 24, 100, 80),
         sized(100, 20, 100, 80),
         {true, S::Top, 0}},
        {"below, right edges within reach",
         sized(0, 0, 100, 80),
         sized(295, 291, 100, 80),
         sized(300, 300, 100, 80),
         {true, S::Bottom, 200}},
        {"9 px away snaps",
         sized(0, 0, 100, 80),
         sized(409, 150, 100, 80),
         sized(400, 150, 100, 80),
         {true, S::Right, 50}},
        {"10 px away does not", sized(0, 0, 100, 80), sized(410, 150, 100, 80), sized(410, 150, 100, 80), {}},
        {"30 px from every edge",
         sized(0, 0, 100, 80),
         sized(430, 150, 100, 80),
         sized(430, 150, 100, 80),
         {}},
        {"beside the right edge but wholly below the host",
         sized(0, 0, 100, 80),
         sized(405, 320, 100, 80),
         sized(405, 320, 100, 80),
         {}},
        {"just overlapping vertically from above still snaps",
         sized(0, 0, 100, 80),
         sized(405, 21, 100, 80),
         sized(400, 21, 100, 80),
         {true, S::Right, -79}},
        {"corner: both apply, above wins",
         sized(0, 0, 100, 80),
         sized(396, 24, 100, 80),
         sized(400, 20, 100, 80),
         {true, S::Top, 300}},
        // Resizes: the edges that do not snap stay where the proposal has them.
        {"resize: right edge lands on the host's left",
         sized(-50, 150, 100, 80),
         sized(-50, 150, 145, 80),
         sized(-50, 150, 150, 80),
         {true, S::Left, 50}},
        {"resize: left edge moves to the host's right, right edge stays",
         sized(450, 150, 100, 80),
         sized(405, 150, 145, 80),
         sized(400, 150, 150, 80),
         {true, S::Right, 50}},
        {"resize: top to the host's top, bottom stays",
         sized(400, 150, 100, 80),
         sized(400, 95, 100, 135),
         sized(400, 100, 100, 130),
         {true, S::Right, 0}},
        {"resize: bottom to the host's bottom",
         sized(400, 150, 100, 80),
         sized(400, 150, 100, 144),
         sized(400, 150, 100, 150),
         {true, S::Right, 50}},
        {"resize: below, bottom edge stays",
         sized(150, 350, 100, 80),
         sized(150, 306, 100, 124),
         sized(150, 300, 100, 130),
         {true, S::Bottom, 50}},
        {"resize: above, right edge to the host's right",
         sized(250, 0, 100, 95),
         sized(250, 0, 145, 95),
         sized(250, 0, 150, 100),
         {true, S::Top, 150}},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SnapResult> result = snapToHost(kHost, c.current, c.proposed);
        // Every case expects a result; stopping on a missing one keeps `result->` from being read.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->rect, c.expected);
        // Fields are compared one by one, so a failure names the part that differs.
        EXPECT_EQ(result->placement.snapped, c.placement.snapped);
        EXPECT_EQ(result->placement.side, c.placement.side);
        EXPECT_EQ(result->placement.offset, c.placement.offset);
    }
}

TEST(MagnetGeometry, AllZeroProposalIsLeftAloneUnlessTheWindowIsAllZeroToo) {
    // A zero proposal for a window that is not zero yields no result; when both are zero, a zero,
    // unsnapped rectangle comes back.
    EXPECT_FALSE(snapToHost(kHost, sized(406, 250, 100, 80), MagnetRect{}).has_value());
    std::optional<SnapResult> fromNothing = snapToHost(kHost, MagnetRect{}, MagnetRect{});
    ASSERT_TRUE(fromNothing.has_value());
    EXPECT_EQ(fromNothing->rect, MagnetRect{});
    EXPECT_FALSE(fromNothing->placement.snapped);
}

TEST(MagnetGeometry, FollowsTheHostOnItsSideAndKeepsTheSize) {
    // Moved host: left 140, top 90. For Left 30, the right edge meets 140, giving left 40 and top
    // 90 + 30 = 120. For Top −20, the bottom meets 90, giving top 10 and left 120. For Bottom 200,
    // top 300 and left 340.
    const MagnetRect movedHost = sized(140, 90, 320, 210);  // right 460, bottom 300
    const MagnetRect window = sized(5, 5, 100, 80);
    struct Case {
        MagnetPlacement placement;
        MagnetRect expected;
    };
    const Case cases[] = {
        {{true, MagnetSide::Left, 30}, sized(40, 120, 100, 80)},
        {{true, MagnetSide::Right, 150}, sized(460, 240, 100, 80)},
        {{true, MagnetSide::Top, -20}, sized(120, 10, 100, 80)},
        {{true, MagnetSide::Bottom, 200}, sized(340, 300, 100, 80)},
        {{true, MagnetSide::None, 0}, window},
        {{false, MagnetSide::Right, 150}, window},
    };
    for (const Case& c : cases) {
        // The side's number labels failures, since the cases have no names.
        SCOPED_TRACE(static_cast<int>(c.placement.side));
        EXPECT_EQ(followHost(movedHost, window, c.placement), c.expected);
    }
}

}  // namespace
}  // namespace WexoWidgets
