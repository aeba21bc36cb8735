// The window that opens the staff list (punch-card consumption, the service counter) and keeps the staff
// chosen for its lines. The staff list calls it at once for every tick change; it never reads choices back,
// so each showing of the list starts with clear ticks and the opener keeps what was chosen before.
//
// `line` is the opener's line index handed to CStaffQueryDlg::openFor. `staffId` is the staff member's key
// as GET_SALES_ADVISERS sends it. Levels: 1 大工, 2 中工, 3 小工. `requested` is 1 when the customer asked
// for this person (点客), else 0. All calls come on the window thread while the list is shown.
#pragma once

#include <string>

namespace Member {

enum StaffLevel { kSeniorLevel = 1, kMiddleLevel = 2, kJuniorLevel = 3 };

class StaffListOpener {
public:
    virtual ~StaffListOpener() = default;

    // The staff member served line `line` at `level`. Ticking two levels adds the member twice, once per
    // level.
    virtual void addStaff(int line, const std::string& staffId, const std::string& name, int level,
                          int requested) = 0;
    // The staff member no longer serves line `line` at `level` (sent also for levels never added).
    virtual void removeStaff(int line, const std::string& staffId, int level) = 0;
    // The customer asked for this staff member (1) or not (0), whatever the member's levels.
    virtual void setStaffRequested(int line, const std::string& staffId, int requested) = 0;
};

}  // namespace Member
