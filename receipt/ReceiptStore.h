// The day's receipts, kept for reprinting: one JSON line per printed receipt (its document and the path of
// its PDF copy) in "<folder>/receipts-YYYYMMDD.jsonl", the day at UTC+8. Each line is synced to disk before
// the receipt goes to the printer; reading skips lines that do not parse.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "receipt/ReceiptDocument.h"

namespace Receipts {

struct KeptReceipt {
    ReceiptDocument document;
    std::string pdfPath;  // empty when no copy could be written
};

class ReceiptStore {
public:
    explicit ReceiptStore(std::string folder) : m_folder(std::move(folder)) {}

    // False when the line could not be written.
    [[nodiscard]] bool keep(const KeptReceipt& receipt) const;
    // The receipts of the day that `now` falls in, in the order they were kept.
    [[nodiscard]] std::vector<KeptReceipt> day(std::time_t now) const;

    static std::string toJsonLine(const KeptReceipt& receipt);
    static std::optional<KeptReceipt> fromJsonLine(const std::string& line);

private:
    std::string m_folder;
};

}  // namespace Receipts
