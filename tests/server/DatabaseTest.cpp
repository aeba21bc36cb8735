// The back office's SQLite wrapper: statements rewind when their scope ends, and a statement whose SQL is
// still in use elsewhere is a separate one.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/Database.h"

using Server::Database;
using Server::Statement;

namespace {

// Each test gets a fresh database file on disk, so that a second, independent sqlite3 connection
// can open the same file. A private in-memory database could not be shared that way.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and tests from sharing a file. The
        // remove clears anything left by an earlier run, so open starts from an empty file.
        m_path = std::filesystem::temp_directory_path() /
                 ("wexo-db-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite");
        std::filesystem::remove(m_path);
        ASSERT_TRUE(m_db.open(m_path.string())) << m_db.error();
        ASSERT_TRUE(m_db.exec("CREATE TABLE numbers(n INTEGER); INSERT INTO numbers VALUES(1),(2),(3);"));
    }
    void TearDown() override {
        // The database runs with WAL and shared-memory side files next to it, so all three names
        // are removed. Removing a name that does not exist is not an error here.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(m_path.string() + suffix);
    }
    int64_t count() {
        Statement statement = m_db.prepare("SELECT COUNT(*) FROM numbers");
        // A successful COUNT(*) always yields one row, so -1 can only come from a failed prepare
        // or step. It shows up plainly in an assertion.
        return statement.step() ? statement.columnInt(0) : -1;
    }
    std::filesystem::path m_path;
    Database m_db;
};

// A statement left after its first row would keep this connection's read snapshot, hiding what another
// connection writes afterwards.
TEST_F(DatabaseTest, AStatementLeftPartWayReleasesItsSnapshotWhenItsScopeEnds) {
    {
        // Only the first of three rows is read before the statement leaves its scope. That is the
        // case where an un-rewound statement would keep its read snapshot open.
        Statement rows = m_db.prepare("SELECT n FROM numbers ORDER BY n");
        ASSERT_TRUE(rows.step());
        EXPECT_EQ(rows.columnInt(0), 1);
    }
    sqlite3* other = nullptr;
    // A plain sqlite3 connection writes the fourth row, outside the wrapper. Had the scoped
    // statement kept its snapshot, count() would still see 3.
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO numbers VALUES(4)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_EQ(count(), 4);
    // Preparing the same SQL again must start at row 1, not continue at row 2 where the scoped
    // statement stopped.
    Statement rows = m_db.prepare("SELECT n FROM numbers ORDER BY n");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.columnInt(0), 1) << "the cached statement starts again from its first row";
}

TEST_F(DatabaseTest, TheSameSqlNestedRunsAsTwoIndependentStatements) {
    const std::string sql = "SELECT n FROM numbers WHERE n >= ? ORDER BY n";
    std::vector<std::pair<int64_t, int64_t>> pairs;
    // outer is bound to 2 and yields 2, then 3. For 2, inner yields 2 and 3; for 3, inner yields
    // only 3. That gives exactly the three pairs expected, which requires inner's binding and
    // position to leave outer's untouched.
    Statement outer = m_db.prepare(sql);
    outer.bind(1, int64_t{2});
    while (outer.step()) {
        Statement inner = m_db.prepare(sql);
        inner.bind(1, outer.columnInt(0));
        while (inner.step()) pairs.emplace_back(outer.columnInt(0), inner.columnInt(0));
    }
    // The nested prepares did not leave outer with an error on its later steps.
    EXPECT_FALSE(outer.failed());
    EXPECT_EQ(pairs, (std::vector<std::pair<int64_t, int64_t>>{{2, 2}, {2, 3}, {3, 3}}));
}

TEST_F(DatabaseTest, BindingsDoNotOutliveTheirScope) {
    // ?1 is used twice, so one bound value drives both the NULL test and the match. Left unbound,
    // it is NULL and every row counts.
    const std::string sql = "SELECT COUNT(*) FROM numbers WHERE ?1 IS NULL OR n = ?1";
    {
        Statement one = m_db.prepare(sql);
        ASSERT_TRUE(one.bind(1, int64_t{2}).step());
        EXPECT_EQ(one.columnInt(0), 1);
    }
    // all binds nothing. If the 2 bound to one had stayed on a reused statement, the count would
    // be 1 instead of 3.
    Statement all = m_db.prepare(sql);
    ASSERT_TRUE(all.step());
    EXPECT_EQ(all.columnInt(0), 3);
}

}  // namespace
