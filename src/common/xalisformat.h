#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Shows an amount text with points between thousands ("25000" -> "25.000").
// A mask is chosen by the text's length (4 to 9 characters); other lengths
// come back unchanged. Callers add their own currency suffix.
//
// Amount texts may hold the blanks of an amount field ("12 500"): remove them
// first (format() does), since the mask counts every character.
class XalisFormat
{
public:
    // Formats `text`; an absent text gives back the last result (absent on a
    // new formatter). A leading "-" is kept in front of the formatted digits.
    std::optional<QString> call(const std::optional<QString> &text);
    QString operator()(const QString &text);

    // One-off formatting of an amount text, its blanks removed first.
    static QString format(QStringView amountText);

    std::optional<QString> lastResult;

private:
    static QString applyMask(QStringView text);
};
