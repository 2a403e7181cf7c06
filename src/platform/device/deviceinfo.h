#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Facts about this computer, sent with every change as the preference
// `device` (the JSON text of these pairs, in this order).
class DeviceInfo
{
public:
    static QList<QPair<QString, QString>> facts();
    static QString toJsonText();
};
