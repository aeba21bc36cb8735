// What the checkout tests of the front-desk windows share against the reference back office: a program
// folder whose pelgo.ini writes every receipt as a PDF and whose journal/ keeps the bookings, the back office
// with a logged-in connection and its data file in the folder, the member lookup window and checkout
// registered for their replies, a second connection that reads balances and stocks, and the cashier's steps
// in the checkout. The demo member 100001 is 张伟, password 123456.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "member/CQueryMemberInfo.h"
#include "sales/CPayDlg.h"
#include "sales/SalesWindowServices.h"
#include "testkit/protocol/LiveBackOffice.h"
#include "testkit/widgets/LiveWindowSession.h"
#include "testkit/widgets/ModalSteps.h"
#include "widgets/MessageBoxRecorder.h"

namespace SalesTests {

inline constexpr char kMemberCard[] = "100001";

class LiveCheckoutKit {
public:
    // Makes the folder the current directory until the kit goes; `cashierMode` is the lookup window's.
    explicit LiveCheckoutKit(int cashierMode);
    ~LiveCheckoutKit();

    // Everything came up: the folder, the login and the observer's login.
    [[nodiscard]] bool ready() const { return m_ready; }
    // The hooks of a front-desk window whose checkout is this kit's.
    [[nodiscard]] Sales::SalesWindowHooks hooks();
    [[nodiscard]] Sales::SalesWindowServices services(Sales::SalesWindowHooks windowHooks);

    // The member's balance and a product's stock as the back office has them now.
    [[nodiscard]] std::optional<long long> balanceFen();
    [[nodiscard]] double stockOf(const std::string& code);
    // Runs `statement` on the back office's data file: the first column of the first row, the rows changed,
    // or -1.
    [[nodiscard]] long long sql(const std::string& statement) const;
    // The payments and the stock-outs the back office booked.
    [[nodiscard]] long long consumeRows() const;
    [[nodiscard]] long long stockOutRows() const;
    // Sets a product's stock behind the cashier's back; false when no product has the code.
    [[nodiscard]] bool setStock(const std::string& code, int quantity) const;
    // "step:result" of every line of the folder's journal.
    [[nodiscard]] std::vector<std::string> journal() const;
    // Σ member price × quantity of `lines`, in fen.
    [[nodiscard]] static long long memberDueFen(std::span<const Protocol::ProductRecord> lines);
    // "%0.2f" of fen as yuan.
    [[nodiscard]] static std::string yuan(long long fen);
    // The receipt PDF as text.
    [[nodiscard]] static std::string pdfText(const std::string& path);
    // The text of the newest PDF in the receipts folder whose name starts with `kind` ("slip", ...).
    [[nodiscard]] std::string newestPdf(const QString& kind) const;

    [[nodiscard]] QLineEdit& edit(int id) const;
    [[nodiscard]] QPushButton& okButton() const;
    [[nodiscard]] QPushButton& cancelButton() const;
    // The cashier pays cash as a walk-in: OK as the checkout opens.
    [[nodiscard]] std::vector<TestSupport::ModalSteps::Step> payCashSteps();
    // The cashier's steps up to the member found and the password typed.
    [[nodiscard]] std::vector<TestSupport::ModalSteps::Step> findMemberSteps();
    [[nodiscard]] TestSupport::ModalSteps::Step pressOk();
    [[nodiscard]] TestSupport::ModalSteps::Step pressCancel();

    QTemporaryDir folder;
    WexoCommon::PelgoSettings terminal;
    WexoWidgets::MessageBoxRecorder boxes;
    std::string userName = "cashier";
    std::vector<Protocol::PointsRule> rules;
    std::unique_ptr<E2E::LiveWindowSession> live;
    std::optional<E2E::LiveClient> observer;
    std::unique_ptr<Member::CQueryMemberInfo> lookup;
    std::unique_ptr<Sales::CPayDlg> checkout;

private:
    [[nodiscard]] std::string database() const;

    QString m_previousFolder;
    bool m_ready = false;
};

}  // namespace SalesTests
