// Check boxes with the compact indicator of the layouts these windows were
// drawn for (13 pixels, 4 pixels to the caption), so captions fit the
// boxes they were given.
#pragma once

#include <QProxyStyle>

namespace qtui {

class ClassicMetrics final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

}  // namespace qtui
