#pragma once

#include "vente/salestate.h"

#include <QPointer>
#include <QWidget>

// A sales screen's SaleState as a dialog over it holds it: the dialog may
// outlive the screen, and then get() is null and the dialog does nothing.
class SaleStateRef
{
public:
    explicit SaleStateRef(SaleState *state)
        : m_state(state)
        , m_screen(state->saleWidget())
    {
    }

    SaleState *get() const { return m_screen ? m_state : nullptr; }

private:
    SaleState *m_state;
    QPointer<QWidget> m_screen;
};
