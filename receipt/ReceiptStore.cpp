/*
 * Turns a kept receipt (its document and PDF path) into one compact JSON line and back, and
 * appends or reads those lines in a per-day file named from a timestamp's ChinaTime calendar date.
 * toJsonLine writes rule rows as only a flag and leaves out a font of 0 and left alignment.
 * fromJsonLine fills any missing or mistyped field with an empty, zero or false value, so it
 * rejects a line only when it is not an object or has no stubs array. keep and day both name the
 * file through dayFileName; keep uses the receipt's own printedAt, so a receipt is found under the
 * day of its own timestamp.
 */
#include "receipt/ReceiptStore.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "common/Clock.h"
#include "common/LineFile.h"
#include "common/Paths.h"

namespace Receipts {
namespace {

using JsonPointer = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

std::string dayFileName(std::time_t at) {
    const WexoCommon::CalendarTime t = WexoCommon::ChinaTime(at);
    char name[48];
    std::snprintf(name, sizeof name, "receipts-%04d%02d%02d.jsonl", t.year, t.month, t.day);
    return name;
}

std::string textOf(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    // A missing or non-string item reads as empty.
    return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

long long numberOf(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    // Numbers round to the nearest integer, half away from zero, so 2.5 reads as 3; a missing or
    // non-number item reads as 0.
    return cJSON_IsNumber(item) ? std::llround(item->valuedouble) : 0;
}

cJSON* rowToJson(const ReceiptRow& row) {
    cJSON* json = cJSON_CreateObject();
    // A rule row keeps only its flag; any text, font or alignment it had is not stored.
    if (row.rule) {
        cJSON_AddTrueToObject(json, "rule");
        return json;
    }
    cJSON_AddStringToObject(json, "text", row.text.c_str());
    if (row.font != 0) cJSON_AddNumberToObject(json, "font", row.font);
    // The alignment is stored as its enum position, Center 1 and Right 2, which rowFromJson maps
    // back.
    if (row.alignment != LineAlignment::Left) cJSON_AddNumberToObject(json, "align", int(row.alignment));
    return json;
}

ReceiptRow rowFromJson(const cJSON* json) {
    ReceiptRow row;
    row.rule = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(json, "rule"));
    row.text = textOf(json, "text");
    row.font = int(numberOf(json, "font"));
    const long long align = numberOf(json, "align");
    // Any other value, including an absent one, reads as Left, matching what rowToJson leaves out.
    row.alignment = align == 1 ? LineAlignment::Center : align == 2 ? LineAlignment::Right : LineAlignment::Left;
    return row;
}

}  // namespace

std::string ReceiptStore::toJsonLine(const KeptReceipt& receipt) {
    const ReceiptDocument& d = receipt.document;
    JsonPointer object(cJSON_CreateObject(), &cJSON_Delete);
    cJSON* json = object.get();
    cJSON_AddStringToObject(json, "kind", d.kind.c_str());
    cJSON_AddStringToObject(json, "serial", d.serialNumber.c_str());
    cJSON_AddStringToObject(json, "member", d.memberName.c_str());
    // printedAt goes out as a JSON double and comes back through llround in numberOf.
    cJSON_AddNumberToObject(json, "printedAt", double(d.printedAt));
    cJSON* fonts = cJSON_AddArrayToObject(json, "fonts");
    for (int points : d.fontPoints) cJSON_AddItemToArray(fonts, cJSON_CreateNumber(points));
    cJSON_AddNumberToObject(json, "lineCount", d.lineCount);
    cJSON_AddBoolToObject(json, "oneStub", d.oneStub);
    cJSON* stubs = cJSON_AddArrayToObject(json, "stubs");
    for (const std::vector<ReceiptRow>& stub : d.stubs) {
        cJSON* rows = cJSON_CreateArray();
        for (const ReceiptRow& row : stub) cJSON_AddItemToArray(rows, rowToJson(row));
        cJSON_AddItemToArray(stubs, rows);
    }
    cJSON_AddStringToObject(json, "pdf", receipt.pdfPath.c_str());
    // The unformatted print keeps the object on one line; its buffer belongs to cJSON and is
    // released with cJSON_free, and a failed print yields an empty line.
    char* printed = cJSON_PrintUnformatted(json);
    std::string line = printed ? printed : "";
    cJSON_free(printed);
    return line;
}

std::optional<KeptReceipt> ReceiptStore::fromJsonLine(const std::string& line) {
    JsonPointer object(cJSON_ParseWithLength(line.data(), line.size()), &cJSON_Delete);
    const cJSON* json = object.get();
    const cJSON* stubs = cJSON_GetObjectItemCaseSensitive(json, "stubs");
    // A line that is not an object, or has no stubs array, is the only case rejected; every other
    // field falls back to its default.
    if (!cJSON_IsObject(json) || !cJSON_IsArray(stubs)) return std::nullopt;
    KeptReceipt receipt;
    ReceiptDocument& d = receipt.document;
    d.kind = textOf(json, "kind");
    d.serialNumber = textOf(json, "serial");
    d.memberName = textOf(json, "member");
    d.printedAt = std::time_t(numberOf(json, "printedAt"));
    const cJSON* fonts = cJSON_GetObjectItemCaseSensitive(json, "fonts");
    // Font sizes are copied only when the array holds exactly as many entries as fontPoints;
    // otherwise the document keeps its default sizes.
    if (cJSON_GetArraySize(fonts) == int(d.fontPoints.size())) {
        for (int i = 0; i < int(d.fontPoints.size()); ++i)
            d.fontPoints[size_t(i)] = int(std::lround(cJSON_GetArrayItem(fonts, i)->valuedouble));
    }
    d.lineCount = int(numberOf(json, "lineCount"));
    d.oneStub = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(json, "oneStub"));
    // Each stub array becomes its own row list in stored order, including an empty one.
    const cJSON* stub = nullptr;
    cJSON_ArrayForEach(stub, stubs) {
        std::vector<ReceiptRow>& rows = d.stubs.emplace_back();
        const cJSON* row = nullptr;
        cJSON_ArrayForEach(row, stub) rows.push_back(rowFromJson(row));
    }
    receipt.pdfPath = textOf(json, "pdf");
    return receipt;
}

bool ReceiptStore::keep(const KeptReceipt& receipt) const {
    // The file is picked from the receipt's own printedAt, not from the time the line is written.
    return WexoCommon::AppendLineDurably(m_folder, dayFileName(receipt.document.printedAt), toJsonLine(receipt));
}

std::vector<KeptReceipt> ReceiptStore::day(std::time_t now) const {
    std::vector<KeptReceipt> receipts;
    for (const std::string& line : WexoCommon::ReadLines(WexoCommon::JoinPath(m_folder, dayFileName(now)))) {
        if (std::optional<KeptReceipt> receipt = fromJsonLine(line)) receipts.push_back(std::move(*receipt));
    }
    return receipts;
}

}  // namespace Receipts
