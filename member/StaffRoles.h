// The texts of the roles a serving staff member plays in a service, as the staff list gives them: a level
// and how the person was assigned.
#pragma once

namespace Member {

// Levels: 1 "大工", 2 "中工", 3 "小工", any other "未知".
[[nodiscard]] const char* staffLevelText(int level);
// Assignments: 1 or 6 "点客" (the customer asked for this person), 0, 2 or 7 "轮流" (in turn), any other
// "未知".
[[nodiscard]] const char* assignKindText(int kind);

}  // namespace Member
