#pragma once

#include <QJsonObject>
#include <QJsonValue>

// A shop entry of the service, kept as it came: each field is any JSON
// value, or undefined when the key was absent.
class Boutiquer
{
public:
    QJsonValue nom = QJsonValue(QJsonValue::Undefined);
    QJsonValue telephone = QJsonValue(QJsonValue::Undefined);
    QJsonValue montant = QJsonValue(QJsonValue::Undefined);

    // Accepts any object.
    static Boutiquer fromJson(const QJsonObject &json);
};
