#pragma once

#include <QProxyStyle>

// Fusion with Material check boxes, radio buttons and drop-down arrows, drawn from the palette roles.
// The style sheet cannot draw these without image files, which could not follow the scheme.
class MaterialStyle : public QProxyStyle {
public:
    MaterialStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
