/*
 * Gives each window request an empty body that ignores its argument, so subclasses may override
 * either one.
 */
#include "windoweffects.h"

WindowEffects::~WindowEffects() = default;

void WindowEffects::setTransparentEffect(QRgb colour)
{
    Q_UNUSED(colour)
}

void WindowEffects::setPreferredOrientations(const QList<Orientation> &orientations)
{
    Q_UNUSED(orientations)
}
