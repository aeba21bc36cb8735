// Column shares: each column follows its share of the list's client width, and a list torn down with the
// shares installed is destroyed cleanly (the sanitizer build checks every call made while it goes).
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "WidgetsTestSupport.h"
#include "widgets/ListLook.h"

using namespace WexoWidgets;

TEST(ColumnShares, ColumnsFollowTheirSharesOfTheClientWidthUntilTheListIsDestroyed) {
    auto list = std::make_unique<CListCtrlCl>();
    list->resize(400, 200);
    for (int column = 0; column < 3; ++column)
        list->InsertColumn(column, QString::number(column), ColumnAlign::Left, 10);
    auto* shares = new ColumnShares(*list, {25, 50, 12.5});
    ASSERT_TRUE(WidgetsTest::showAndActivate(*list));

    for (const int width : {400, 640, 333}) {
        list->resize(width, 200);
        QApplication::processEvents();
        const int client = list->viewport()->width();
        ASSERT_GT(client, 0);
        EXPECT_EQ(list->columnWidth(0), client / 4) << width;
        EXPECT_EQ(list->columnWidth(1), client / 2) << width;
        EXPECT_EQ(list->columnWidth(2), static_cast<int>(client * 12.5 / 100)) << width;
    }

    shares->setPercents({50, 50});
    EXPECT_EQ(list->columnWidth(0), list->viewport()->width() / 2);

    // Shown and with its viewport still watched: its children hear of the teardown while it goes.
    list.reset();
}
