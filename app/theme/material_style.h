#pragma once

#include <QProxyStyle>

// Fusion with Material check boxes, radio buttons and drop-down arrows, drawn from the palette roles
// (the style sheet cannot draw these without image files, which could not follow the scheme), dialog
// padding, and drop-down lists that open below their field.
class MaterialStyle : public QProxyStyle {
public:
    MaterialStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
