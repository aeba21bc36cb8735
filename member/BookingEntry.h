// What a booking dialog's entry was sent with, kept until its booking's answer comes, and which showing of
// the dialog sent it. The answer is applied to these details, never to the fields on screen, and the fields
// are cleared only while the entry that sent them is still there (not after Cancel or a reopening).
#pragma once

#include <optional>
#include <utility>

namespace Member {

template <typename Details>
class BookingEntry {
public:
    // The details, with whether their entry was the one on screen when they were taken.
    struct Taken {
        Details details;
        bool onScreen = false;
    };

    // The dialog is shown again: its fields are a new entry.
    void opened() { ++m_opening; }
    // The details of the entry just sent, kept with the showing that sent it.
    void keep(Details details) { m_kept = Kept{std::move(details), m_opening}; }
    [[nodiscard]] bool kept() const { return m_kept.has_value(); }
    // The kept details; empty ones when nothing is kept.
    [[nodiscard]] Details details() const { return m_kept ? m_kept->details : Details{}; }
    // The kept details to change in place (a later step's serial), or null.
    [[nodiscard]] Details* get() { return m_kept ? &m_kept->details : nullptr; }
    // The entry that sent them is the one on the dialog, and the dialog is shown.
    [[nodiscard]] bool onScreen(bool dialogShown) const {
        return dialogShown && m_kept && m_kept->opening == m_opening;
    }
    // The details and whether their entry is on screen; nothing is kept afterwards.
    [[nodiscard]] Taken take(bool dialogShown) {
        Taken taken{details(), onScreen(dialogShown)};
        m_kept.reset();
        return taken;
    }
    void forget() { m_kept.reset(); }

private:
    struct Kept {
        Details details;
        int opening = 0;
    };
    std::optional<Kept> m_kept;
    int m_opening = 0;
};

}  // namespace Member
