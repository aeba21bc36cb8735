/*
 * Maps a staff level and an assignment kind to the texts the staff cell shows; both switch over
 * plain ints, so any value outside the listed cases falls to "未知".
 */
#include "member/StaffRoles.h"

namespace Member {

const char* staffLevelText(int level) {
    switch (level) {
        case 1:
            return "大工";
        case 2:
            return "中工";
        case 3:
            return "小工";
        default:
            return "未知";
    }
}

const char* assignKindText(int kind) {
    switch (kind) {
        case 1:
        case 6:
            return "点客";
        case 0:
        case 2:
        case 7:
            return "轮流";
        default:
            return "未知";
    }
}

}  // namespace Member
