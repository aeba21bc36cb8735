// No acknowledgement without storage: once the database file the back office opened is gone or replaced,
// a booking is refused (255) and nothing is acknowledged; reading goes on.
#include "testkit/protocol/LiveBackOffice.h"
#include "tests/e2e/CashierRequests.h"

using namespace E2E;
namespace fs = std::filesystem;

// One server per case, each in fresh folders. A payment succeeds first; then the database file is
// removed or replaced under the running server.
TEST(StorageLoss, ABookingAfterTheDatabaseFileWentAwayIsRefusedAndTheReasonLogged) {
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas capture nothing, so they convert to it.
        void (*loseTheFile)(const fs::path& folder, const fs::path& database);
        const char* logged;
    } cases[] = {
        {"the folder removed", [](const fs::path& folder, const fs::path&) { fs::remove_all(folder); }, "is gone"},
        {"the file replaced by a copy",
         [](const fs::path&, const fs::path& database) {
             // A copy renamed over the original keeps the same path and content, but the file at
             // that path is no longer the one the server opened.
             fs::copy_file(database, database.string() + ".copy");
             fs::rename(database.string() + ".copy", database);
         },
         "is another file than the one opened"},
    };
    for (const Case& c : cases) {
        // The log lives in its own folder, so removing the data folder leaves the log for the
        // check at the end.
        TestFolder logFolder("e2e-storage-log");
        const fs::path log = logFolder.path() / "server.log";
        TestFolder dataFolder("e2e-storage-data");
        const fs::path database = dataFolder.path() / "back-office.db";
        ServerProcess server(database.string(), {}, log.string());
        ASSERT_TRUE(server.running()) << c.what;
        RawClient counter(server.port());
        ASSERT_EQ(ResultOf(counter, LoginPacket()), 0) << c.what;
        ASSERT_EQ(ResultOf(counter, CardPaymentPacket("100011", 100, "")), 0) << c.what;

        c.loseTheFile(dataFolder.path(), database);
        // Two refused payments in a row show the refusal lasts; it does not end after one.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(ResultOf(counter, CardPaymentPacket("100011", 100, "")), 255) << c.what << " payment " << i;
        EXPECT_TRUE(Answered(counter, MemberQueryPacket())) << c.what << ": reading goes on";
        // The server keeps running: only acknowledgements of bookings stop.
        EXPECT_TRUE(server.alive()) << c.what;

        const std::string text = FileText(log);
        EXPECT_NE(text.find("nothing kept: the database file " + database.string() + " " + c.logged),
                  std::string::npos)
            << c.what << "\n" << text;
    }
}
