#pragma once

#include <QFrame>
#include <QString>

class BarcodeView;
class QPushButton;

// The generated-barcode panel of the add-product form and the editor: the
// Code 128 of a new id over a "Créer" button. "Créer" emits created(text);
// the owner fills its field and calls capture(), which saves the barcode's
// picture as <text>.png in PictureFolder.
class BarcodePanel : public QFrame
{
    Q_OBJECT

public:
    // `buttonWidth`: the width of "Créer".
    BarcodePanel(const QString &text, int buttonWidth, QWidget *parent = nullptr);

    QString text() const;
    BarcodeView *barcode() const { return m_barcode; }

    // Saves the barcode's picture; returns its path, or a null QString (and
    // `error`) when it could not be written.
    QString capture(QString *error);

signals:
    void created(const QString &text);

private:
    BarcodeView *m_barcode;
    QPushButton *m_create;
};
