#pragma once

#include <QList>
#include <QRgb>

// The window translucency and orientation requests of start-up. They have no
// meaning on this desktop: the calls are kept, in their place in the start-up
// order, and do nothing. A test replaces the object to see them made.
class WindowEffects
{
public:
    enum class Orientation { PortraitUp, PortraitDown };

    virtual ~WindowEffects();

    // Transparent, tinted with `colour` (ARGB).
    virtual void setTransparentEffect(QRgb colour);
    virtual void setPreferredOrientations(const QList<Orientation> &orientations);
};
