// Rectangle arithmetic of the snapping dialogs: where a dialog lands when it comes near its host's edges, and
// where a snapped dialog goes when its host moves. Plain values, no windows.
#pragma once

#include <optional>

namespace WexoWidgets {

// A window rectangle in screen coordinates; right and bottom lie one past the last pixel.
struct MagnetRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isAllZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const MagnetRect&) const = default;
};

// Which outer edge of the host a dialog sits against (the dialog is outside the host).
enum class MagnetSide { None = 0, Left = 1, Right = 2, Top = 3, Bottom = 4 };

// Where a dialog sits relative to its host. `offset`: for Left and Right how far the dialog's top lies below
// the host's top, for Top and Bottom how far its left edge lies right of the host's left edge.
struct MagnetPlacement {
    bool snapped = false;
    MagnetSide side = MagnetSide::None;
    int offset = 0;
    bool operator==(const MagnetPlacement&) const = default;
};

// Two edges are within reach of each other when their coordinates differ by less than this.
inline constexpr int kSnapThreshold = 10;

struct SnapResult {
    MagnetRect rect;  // what the dialog takes instead of the proposal
    MagnetPlacement placement;
};

// The dialog at `current` is about to take `proposed`; `host` is its host's rectangle. A change of width or
// height is a resize (the edges not snapped stay where the proposal has them), otherwise a move (the size is
// kept). nullopt: the proposal is left alone and the placement does not change (an all-zero proposal while
// `current` is not all zero).
[[nodiscard]] std::optional<SnapResult> snapToHost(const MagnetRect& host, const MagnetRect& current,
                                                   const MagnetRect& proposed);

// Where a dialog at `window` with `placement` goes when its host is at `host`: against the same side at the
// same offset, with its size kept. Unchanged when it is not snapped.
[[nodiscard]] MagnetRect followHost(const MagnetRect& host, const MagnetRect& window,
                                    const MagnetPlacement& placement);

}  // namespace WexoWidgets
