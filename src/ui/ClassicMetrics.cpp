/*
 * Answers Qt's queries for the indicator and its label spacing with fixed pixels and leaves other
 * metrics to the base style.
 */
#include "ui/ClassicMetrics.h"

namespace qtui {

int ClassicMetrics::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
    switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return 13;
        case PM_CheckBoxLabelSpacing:
            return 4;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

}  // namespace qtui
