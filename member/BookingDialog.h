// A dialog that books. The main window's connection supervisor tells every one of them about the
// connection, so a booking whose answer was lost with it is settled with the cashier once it is back.
#pragma once

namespace Member {

class BookingDialog {
public:
    virtual ~BookingDialog() = default;
    // The connection was lost: an outstanding request of the dialog's booking will get no answer and its
    // outcome becomes unknown. Nothing is shown (the reconnect question follows).
    virtual void onConnectionLost() = 0;
    // The connection is back: an unknown outcome is put to the cashier.
    virtual void onConnectionBack() = 0;
};

}  // namespace Member
