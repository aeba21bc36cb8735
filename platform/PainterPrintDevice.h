// The drawing half of a Qt print device: fonts, measuring, text and rules through a QPainter on a paged paint
// device (a QPrinter or a QPdfWriter) that a subclass provides when it opens.
#pragma once

#include <QFont>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <memory>
#include <vector>

#include "platform/PrintDevice.h"

namespace Platform {

class PainterPrintDevice : public PrintDevice {
public:
    void setPaperSize(int widthTenthMm, int lengthTenthMm) override;
    int verticalDpi() const override;
    int createFont(const std::string& face, int pixelHeight) override;
    void selectFont(int handle) override;
    [[nodiscard]] bool startDocument(const std::string& name) override;
    int printableWidth() const override;
    int printableHeight() const override;
    TextExtent measure(std::string_view text) const override;
    void drawText(int x, int y, std::string_view text) override;
    void drawDottedLine(int x1, int x2, int y) override;
    [[nodiscard]] bool newPage() override;
    [[nodiscard]] bool endDocument() override;

    // A custom page size of exactly the given millimetres.
    static QPageSize customPageSize(int widthTenthMm, int lengthTenthMm);

protected:
    // The device drawn on, set by the subclass when it opens; null until then.
    void setTarget(std::unique_ptr<QPagedPaintDevice> device);
    QPagedPaintDevice* target() const { return m_target.get(); }
    // Names the document before painting starts.
    virtual void setDocumentName(const QString& name) { Q_UNUSED(name); }

private:
    struct DeviceFont {
        QFont font;
        int ascent = 0;
        int height = 0;
    };
    const DeviceFont* currentFont() const;

    std::unique_ptr<QPagedPaintDevice> m_target;
    QPainter m_painter;  // declared after the target: it ends painting before the target goes
    std::vector<DeviceFont> m_fonts;
    int m_currentFont = -1;
};

}  // namespace Platform
